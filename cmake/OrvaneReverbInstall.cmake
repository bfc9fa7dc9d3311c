# What `cmake --install` puts where, relative to the prefix (/usr, /usr/local or any folder):
#
#   lib/lv2/OrvaneReverb.lv2/                         the LV2 bundle
#   lib/vst3/OrvaneReverb.vst3/                       the VST3 bundle
#   lib/clap/OrvaneReverb.clap                        the CLAP plug-in (one file)
#   bin/OrvaneReverb, bin/orvane-render               the Standalone app and the render tool
#   share/man/man1/                                   their manual pages
#   share/applications, share/icons/hicolor           the Standalone's desktop entry and icon
#   share/vst3/presets/Vantorika/OrvaneReverb/        the VST3 factory presets, when they are built
#   share/doc/orvanereverb/                           README, licence, copyright and changelog
#
# The plug-in folders are the ones hosts scan by default (LV2 hosts through lilv, VST3 and CLAP
# hosts by their formats' own rules); all are lib/ without a multiarch part, whatever GNUInstallDirs' libdir
# is, because no host looks in lib/x86_64-linux-gnu/vst3 (or .../clap). Tools, tests and benchmarks stay out.

include (GNUInstallDirs)

set (ORVANE_PACKAGE_NAME orvanereverb)
set (ORVANE_DESKTOP_ID audio.vantorika.orvanereverb)

set (ORVANE_INSTALL_LV2DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes, relative to the prefix")
set (ORVANE_INSTALL_VST3DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes, relative to the prefix")
set (ORVANE_INSTALL_CLAPDIR "lib/clap" CACHE STRING "Where the CLAP file goes, relative to the prefix")
set (ORVANE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORVANE_PACKAGE_NAME}")

set (orvane_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

# Each bundle: its binary through install(TARGETS), so that `--strip` and CPack strip it, and
# everything else the build put in the bundle (the LV2 Turtle files, the VST3's resources) as is.
get_target_property (orvane_vst3_bundle OrvaneReverb_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set (orvane_lv2_destination "${ORVANE_INSTALL_LV2DIR}/OrvaneReverb.lv2")
set (orvane_vst3_destination "${ORVANE_INSTALL_VST3DIR}/OrvaneReverb.vst3")

if (TARGET OrvaneReverb_LV2)
    install (TARGETS OrvaneReverb_LV2 OrvaneReverb_LV2_UI LIBRARY DESTINATION "${orvane_lv2_destination}")
    install (DIRECTORY "${ORVANE_LV2_BUNDLE_DIR}/" DESTINATION "${orvane_lv2_destination}"
        PATTERN "*.so" EXCLUDE)
endif()

if (TARGET OrvaneReverb_CLAP)
    install (TARGETS OrvaneReverb_CLAP LIBRARY DESTINATION "${ORVANE_INSTALL_CLAPDIR}")
endif()

install (TARGETS OrvaneReverb_VST3
    LIBRARY DESTINATION "${orvane_vst3_destination}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install (DIRECTORY "${orvane_vst3_bundle}/" DESTINATION "${orvane_vst3_destination}"
    PATTERN "*.so" EXCLUDE)

# The manual pages and the changelog, compressed as Debian wants them: gzip -9, no time stamp.
set (orvane_compressed_dir "${PROJECT_BINARY_DIR}/packaging")
set (orvane_compressed)
foreach (file changelog OrvaneReverb.1 orvane-render.1)
    configure_file ("${orvane_packaging_dir}/${file}" "${orvane_compressed_dir}/${file}" @ONLY)
    add_custom_command (OUTPUT "${orvane_compressed_dir}/${file}.gz"
        COMMAND gzip -9 -n -k -f "${orvane_compressed_dir}/${file}"
        DEPENDS "${orvane_compressed_dir}/${file}"
        VERBATIM)
    list (APPEND orvane_compressed "${orvane_compressed_dir}/${file}.gz")
endforeach()
add_custom_target (orvane_compressed_docs ALL DEPENDS ${orvane_compressed})

install (TARGETS OrvaneReverb_Standalone RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install (FILES "${orvane_compressed_dir}/OrvaneReverb.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if (TARGET orvane-render)
    install (TARGETS orvane-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install (FILES "${orvane_compressed_dir}/orvane-render.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install (FILES "${orvane_packaging_dir}/${ORVANE_DESKTOP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
install (FILES "${orvane_packaging_dir}/${ORVANE_DESKTOP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps")

# The factory presets are generated at build time into ORVANE_VST3_PRESETS_DIR.
if (DEFINED ORVANE_VST3_PRESETS_DIR)
    install (DIRECTORY "${ORVANE_VST3_PRESETS_DIR}/"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/vst3/presets/Vantorika/OrvaneReverb"
        FILES_MATCHING PATTERN "*.vstpreset")
endif()

install (FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" "${orvane_packaging_dir}/copyright"
    "${PROJECT_SOURCE_DIR}/source/DejaVuFonts-LICENSE.txt"
    "${orvane_compressed_dir}/changelog.gz"
    DESTINATION "${ORVANE_INSTALL_DOCDIR}")
