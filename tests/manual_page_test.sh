#!/usr/bin/env bash
# The manual page and the bash completion stay true to the program's --help: every command and
# --option that `pellomir --help` (or a command's --help) names is in the manual page, every one
# in the manual page's SYNOPSIS is in `pellomir --help`, every option its OPTIONS describe is in
# some --help, and the completion offers the same commands and options as the SYNOPSIS.
# Usage: manual_page_test.sh PELLOMIR MANUAL_PAGE BASH_COMPLETION
set -u
pellomir=$1
manual=$2
completion=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The page's roff source as plain words: \- is a hyphen, font changes and quote escapes go.
plain() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(dq/"/g' "$@"; }
options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
# Commands are the words right after "pellomir" in a usage line ("pellomir [options]" is none).
commands() { grep -oE '(^|[[:space:]])pellomir[[:space:]]+[a-z][a-z-]*' | awk '{ print $NF }' | sort -u; }
missing() { comm -23 <(echo "$1") <(echo "$2") | xargs; }

synopsis=$(plain "$manual" | sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' | sed '1d;$d')
[ -n "$synopsis" ] || fail "the manual page has no SYNOPSIS"
synopsis_commands=$(echo "$synopsis" | grep -E '^\.B pellomir ' | sed 's/^\.B //' | commands)
synopsis_options=$(echo "$synopsis" | options)
manual_options=$(plain "$manual" | options)

help=$("$pellomir" --help 2>&1)
status=$?
[ $status -eq 0 ] || fail "pellomir --help: status $status: $help"
help_commands=$(echo "$help" | commands)
help_options=$(echo "$help" | options)
[ -n "$help_commands" ] || fail "pellomir --help names no command: $help"

gap=$(missing "$help_commands" "$synopsis_commands")
[ -z "$gap" ] || fail "commands in --help but not in the manual page's SYNOPSIS: $gap"
gap=$(missing "$help_options" "$manual_options")
[ -z "$gap" ] || fail "options in --help but not in the manual page: $gap"
gap=$(missing "$synopsis_commands" "$help_commands")
[ -z "$gap" ] || fail "commands in the manual page's SYNOPSIS but not in --help: $gap"
gap=$(missing "$synopsis_options" "$help_options")
[ -z "$gap" ] || fail "options in the manual page's SYNOPSIS but not in --help: $gap"

# Each command's own help: its options are all documented, and every documented option is one
# that a help names.
all_help_options=$help_options
for command in $help_commands; do
  command_help=$("$pellomir" "$command" --help 2>&1)
  status=$?
  if [ $status -ne 0 ]; then
    fail "pellomir $command --help: status $status"
    continue
  fi
  gap=$(missing "$(echo "$command_help" | options)" "$manual_options")
  [ -z "$gap" ] || fail "options in 'pellomir $command --help' but not in the manual page: $gap"
  all_help_options=$(printf '%s\n%s\n' "$all_help_options" "$(echo "$command_help" | options)" | sort -u)
done
documented=$(plain "$manual" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | options)
gap=$(missing "$documented" "$all_help_options")
[ -z "$gap" ] || fail "options the manual page documents but no --help names: $gap"

# The completion offers what the SYNOPSIS shows, and nothing the program does not have.
completion_options=$(options <"$completion")
completion_commands=$(grep -oE "compgen -W '[a-z -]+'" "$completion" | grep -v sjis | sed "s/compgen -W //; s/'//g" |
                      tr ' ' '\n' | grep . | sort -u)
gap=$(missing "$synopsis_commands" "$completion_commands")
[ -z "$gap" ] || fail "commands the bash completion does not offer: $gap"
gap=$(missing "$completion_commands" "$synopsis_commands")
[ -z "$gap" ] || fail "commands the bash completion offers but the manual page lacks: $gap"
gap=$(missing "$synopsis_options" "$completion_options")
[ -z "$gap" ] || fail "options the bash completion does not offer: $gap"
gap=$(missing "$completion_options" "$manual_options")
[ -z "$gap" ] || fail "options the bash completion offers but the manual page lacks: $gap"

[ $failures -eq 0 ] || exit 1
echo "manual page, --help and completion agree: commands $(echo $synopsis_commands), options $(echo $synopsis_options)"
