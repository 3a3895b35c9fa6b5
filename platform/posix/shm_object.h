// The system layer's shared-memory objects under the platform's names.
#ifndef VORN_PLATFORM_POSIX_SHM_OBJECT_H
#define VORN_PLATFORM_POSIX_SHM_OBJECT_H

#include "os/posix/shm_object.h"

namespace vorn::platform::posix {

using os::posix::CreateShm;
using os::posix::OpenShm;
using os::posix::RemoveShm;
using os::posix::ShmMapping;
using os::posix::ShmName;
using os::posix::UnmapShm;

}  // namespace vorn::platform::posix

#endif
