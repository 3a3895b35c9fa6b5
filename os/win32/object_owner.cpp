#include "sim/win32/object_owner.h"

#include <aclapi.h>

#include <vector>

namespace qmxsim {

namespace {

// The SIDs that may own this user's objects, read once: the token's user and
// its default owner.
struct OwnSids {
    std::vector<BYTE> user, owner;
};

std::vector<BYTE> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) buffer.clear();
    return buffer;
}

const OwnSids& Own() {
    static const OwnSids* sids = [] {
        auto* own = new OwnSids;  // never destroyed: board threads outlive exit
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            own->user = TokenPart(token, TokenUser);
            own->owner = TokenPart(token, TokenOwner);
            CloseHandle(token);
        }
        return own;
    }();
    return *sids;
}

bool Names(const std::vector<BYTE>& part, PSID sid, bool user) {
    if (part.empty()) return false;
    PSID own = user ? reinterpret_cast<const TOKEN_USER*>(part.data())->User.Sid
                    : reinterpret_cast<const TOKEN_OWNER*>(part.data())->Owner;
    return EqualSid(own, sid) != FALSE;
}

}  // namespace

bool MadeByAnotherUser(HANDLE handle, SE_OBJECT_TYPE type) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return true;  // an owner that cannot be read is no proof of ours
    }
    // Windows gives every object an owner; wine keeps none for objects made
    // with default security, which are this user's as well.
    bool ours = !owner || Names(Own().user, owner, true) || Names(Own().owner, owner, false);
    LocalFree(descriptor);
    return !ours;
}

}  // namespace qmxsim
