#include "platform/win32/object_owner.h"

#include <aclapi.h>

#include <vector>

namespace vorn::platform::win32 {

namespace {

// The process token's user (TokenUser) or default owner (TokenOwner).
std::vector<BYTE> TokenPart(TOKEN_INFORMATION_CLASS part) {
    HANDLE token = nullptr;
    std::vector<BYTE> buffer;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) buffer.clear();
    CloseHandle(token);
    return buffer;
}

bool TokenNames(PSID owner) {
    std::vector<BYTE> user = TokenPart(TokenUser);
    if (!user.empty() && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) return true;
    std::vector<BYTE> defaultOwner = TokenPart(TokenOwner);
    return !defaultOwner.empty() && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(defaultOwner.data())->Owner);
}

}  // namespace

std::string ForeignOwner(HANDLE handle, const std::string& name) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor);
    if (result != ERROR_SUCCESS) return name + ": its owner cannot be read (error " + std::to_string(result) + ")";
    // Windows gives every object an owner; wine keeps none for objects made
    // with default security, which are this user's as well.
    bool ours = !owner || TokenNames(owner);
    LocalFree(descriptor);
    return ours ? std::string() : name + " was created by another user";
}

}  // namespace vorn::platform::win32
