/*
 * Holds the switch, the cursor not yet taken, the key of the scene last sent to the window and the
 * last problem told. CursorAt fills the pending cursor, Take empties it, and Set clears all three.
 */
#include "app/lsp/FollowMode.h"

namespace pellomir {

void FollowMode::Set(bool on)
{
    on_ = on;
    pending_.reset();
    shown_.reset();
    problem_.clear();
}

void FollowMode::CursorAt(const std::string& uri, size_t line)
{
    if (on_) pending_ = Cursor{uri, line};
}

void FollowMode::Closed(const std::string& uri)
{
    if (pending_ && pending_->uri == uri) pending_.reset();
}

std::optional<FollowMode::Cursor> FollowMode::Take()
{
    std::optional<Cursor> taken;
    taken.swap(pending_);
    return on_ ? taken : std::nullopt;
}

bool FollowMode::Shows(const std::string& key)
{
    if (shown_ == key) return false;
    shown_ = key;
    return true;
}

bool FollowMode::NewProblem(const std::string& problem)
{
    const bool changed = problem != problem_;
    problem_ = problem;
    return changed && !problem.empty();
}

}  // namespace pellomir
