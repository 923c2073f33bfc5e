// The session's role: the storage itself, written by net and read by everyone below it.
#include "core/core_session.h"

namespace {

NetRole s_role = NET_SINGLE;

} // namespace

NetRole netRole(void) {
    return s_role;
}

void netRoleSet(NetRole role) {
    s_role = role;
}
