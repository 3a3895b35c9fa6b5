#include "os/win32/object_owner.h"

#include <aclapi.h>

#include <vector>

namespace vorn::os::win32 {

namespace {

// The SIDs that may own this user's objects, read once: the token's user and
// its default owner. The process token's user never changes; its default
// owner changes only by this process's own doing, which it never does.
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
        auto* own = new OwnSids;  // never destroyed: threads may check while the process exits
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

// ERROR_SUCCESS with `ours` set, or why the owner cannot be read.
DWORD ReadOwnership(HANDLE handle, SE_OBJECT_TYPE type, bool& ours) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                   &descriptor);
    if (result != ERROR_SUCCESS) return result;
    // Windows gives every object an owner; wine keeps none for objects made
    // with default security, which are this user's as well.
    ours = !owner || Names(Own().user, owner, true) || Names(Own().owner, owner, false);
    LocalFree(descriptor);
    return ERROR_SUCCESS;
}

}  // namespace

std::string ForeignOwner(HANDLE handle, const std::string& name, SE_OBJECT_TYPE type) {
    bool ours = false;
    DWORD result = ReadOwnership(handle, type, ours);
    if (result != ERROR_SUCCESS) return name + ": its owner cannot be read (error " + std::to_string(result) + ")";
    return ours ? std::string() : name + " was created by another user";
}

bool MadeByAnotherUser(HANDLE handle, SE_OBJECT_TYPE type) {
    bool ours = false;
    return ReadOwnership(handle, type, ours) != ERROR_SUCCESS || !ours;
}

}  // namespace vorn::os::win32
