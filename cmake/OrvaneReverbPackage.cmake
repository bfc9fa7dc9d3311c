# Packages of what cmake/OrvaneReverbInstall.cmake installs, made with `cpack` in the build folder:
# a Debian package (its dependencies computed from the binaries' shared libraries by
# dpkg-shlibdeps, from dpkg-dev) and a .tar.gz of the same tree.

set (CPACK_GENERATOR DEB TGZ)
set (CPACK_PACKAGE_NAME "${ORVANE_PACKAGE_NAME}")
set (CPACK_PACKAGE_VENDOR "${ORVANE_MAKER_NAME}")
set (CPACK_PACKAGE_CONTACT "Vantorika <packages@vantorika.audio>")
set (CPACK_PACKAGE_HOMEPAGE_URL "${ORVANE_MAKER_WEBSITE}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo algorithmic reverb plug-in (LV2, VST3, CLAP, standalone)")
# Debian shows the description as it is: lines of at most 80 characters.
string (CONCAT CPACK_PACKAGE_DESCRIPTION
    "OrvaneReverb is a stereo reverb effect with pre-delay, room size, damping,\n"
    "stereo width, freeze, a mono fold of the reverb's input, a dry/wet mix and\n"
    "eight factory presets. This package holds the LV2, VST3 and CLAP plug-ins,\n"
    "the standalone application and the orvane-render command-line tool, which\n"
    "runs the effect over audio files.")

# Binaries are stripped as they are installed (their symbols help no user of the package).
set (CPACK_STRIP_FILES ON)

set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Standalone app loads the JACK library when it starts, if there is one, so no shared-library
# dependency names it: a JACK server is only suggested.
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)

# A cross-build's package is for the processor it was built for: CPack would otherwise name this
# machine's architecture, and dpkg-shlibdeps would look for the libraries of this machine's.
if (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set (CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackHostArchitecture.cmake")
    file (WRITE "${CPACK_PROJECT_CONFIG_FILE}" "set (ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})\n")
endif()

# A Debian package is for the release it was built on: the libraries it depends on change names
# and versions from one release to the next (libflac12 and libasound2 on Debian 12, libflac14 and
# libasound2t64 on Debian 13), so neither release's package installs on the other. The file name
# says which, as orvanereverb_0.1.0_debian13_amd64.deb; elsewhere it is CPack's own.
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if (EXISTS /etc/os-release)
    file (STRINGS /etc/os-release orvane_os_fields REGEX "^(ID|VERSION_ID)=")
    set (orvane_os_id "")
    set (orvane_os_version "")
    foreach (field IN LISTS orvane_os_fields)
        if (field MATCHES "^ID=\"?([a-z]+)\"?$")
            set (orvane_os_id "${CMAKE_MATCH_1}")
        elseif (field MATCHES "^VERSION_ID=\"?([0-9]+)")
            set (orvane_os_version "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if (orvane_os_id STREQUAL "debian" AND orvane_os_version)
        if (CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
            set (orvane_deb_architecture "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
        else()
            execute_process (COMMAND dpkg --print-architecture OUTPUT_VARIABLE orvane_deb_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        set (CPACK_DEBIAN_FILE_NAME
            "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_debian${orvane_os_version}_${orvane_deb_architecture}.deb")
    endif()
endif()

set (CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")

include (CPack)
