// A named object that another account made first, for tests of what this
// process makes of it: owned by the local system and open to every user.
// A process may name another owner only where the system lets it (wine does;
// Windows wants the restore privilege); elsewhere Made() is false.
#ifndef VORN_TESTS_FOREIGN_OBJECT_WIN32_H
#define VORN_TESTS_FOREIGN_OBJECT_WIN32_H

#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace vorn::test {

class ForeignObject {
public:
    // A mutex, or with `mapping` a file mapping of 4096 bytes.
    ForeignObject(const std::string& name, bool mapping) {
        if (!ConvertStringSidToSidA("S-1-5-18", &system_)) return;
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorOwner(&descriptor, system_, FALSE);
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        handle_ = mapping ? CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, name.c_str())
                          : CreateMutexA(&attributes, FALSE, name.c_str());
    }
    ~ForeignObject() {
        if (handle_) CloseHandle(handle_);
        if (system_) LocalFree(system_);
    }
    ForeignObject(const ForeignObject&) = delete;
    ForeignObject& operator=(const ForeignObject&) = delete;

    // The object exists and the system kept the owner it was given.
    bool Made() const {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR read = nullptr;
        bool foreign = handle_ &&
                       GetSecurityInfo(handle_, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, &read) == ERROR_SUCCESS &&
                       owner && EqualSid(owner, system_);
        if (read) LocalFree(read);
        return foreign;
    }

private:
    HANDLE handle_ = nullptr;
    PSID system_ = nullptr;
};

}  // namespace vorn::test

#endif
