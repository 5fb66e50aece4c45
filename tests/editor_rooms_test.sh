#!/bin/sh
# The window's sub-rooms meet only through app/editor/base/: no sub-room includes a sibling or the
# window above it, and base/ includes none of them. Prints each include that breaks the rule.
cd "$1" || exit 2
status=0
rooms="form preview script portraits"
for room in $rooms; do
  for other in $rooms; do
    [ "$room" = "$other" ] && continue
    grep -rn "#include \"app/editor/$other/" "app/editor/$room" && status=1
  done
  grep -rnE '#include "app/editor/[A-Za-z]+\.h"' "app/editor/$room" && status=1
done
grep -rnE '#include "app/editor/([A-Za-z]+\.h|(form|preview|script|portraits)/)' app/editor/base && status=1
exit $status
