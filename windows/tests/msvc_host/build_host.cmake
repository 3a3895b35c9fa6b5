# Builds the host from an unpacked SDK as a game built with Microsoft's
# compiler is built: clang in MSVC mode, lld-link, the SDK's import
# libraries, and no C runtime (host_runtime.h):
#   cmake -DSDK=dir -DOUT=dir -DARCH=i686|x86_64 -DCLANG=clang -DLLD_LINK=lld-link
#         -DDLLTOOL=llvm-dlltool -P build_host.cmake
# OUT then holds msvc_host.exe with the SDK's LibVorn.dll and QMXLIB.dll beside it.
set(here ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${OUT})
if(ARCH STREQUAL "i686")
  set(machine x86)
  set(dlltool_machine -m i386 -k)
  file(COPY_FILE ${here}/kernel32.def ${OUT}/kernel32.def)
else()
  set(machine x64)
  set(dlltool_machine -m i386:x86-64)
  file(READ ${here}/kernel32.def def)
  string(REGEX REPLACE "@[0-9]+" "" def "${def}")
  file(WRITE ${OUT}/kernel32.def "${def}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed: ${command}")
  endif()
endfunction()

run(${DLLTOOL} ${dlltool_machine} -d ${OUT}/kernel32.def -l ${OUT}/kernel32.lib)
set(flags --target=${ARCH}-pc-windows-msvc -ffreestanding -nostdlibinc -O2 -Wall -Wextra -Werror
          -I${SDK}/include -I${SDK}/sim)
run(${CLANG} ${flags} -std=c11 -c ${here}/host_session.c -o ${OUT}/host_session.obj)
run(${CLANG} ${flags} -std=c11 -c ${here}/host_runtime.c -o ${OUT}/host_runtime.obj)
run(${CLANG} ${flags} -x c++ -std=c++17 -fno-exceptions -fno-rtti -c ${here}/host_ports.cpp -o ${OUT}/host_ports.obj)
run(${LLD_LINK} /nologo /machine:${machine} /subsystem:console /entry:HostEntry /nodefaultlib
    /out:${OUT}/msvc_host.exe ${OUT}/host_session.obj ${OUT}/host_runtime.obj ${OUT}/host_ports.obj
    ${SDK}/lib/LibVorn.lib ${SDK}/sim/QMXLIB.lib ${OUT}/kernel32.lib)
file(COPY ${SDK}/bin/LibVorn.dll ${SDK}/sim/QMXLIB.dll DESTINATION ${OUT})
