# The product's facts (name, maker, website, summary, version) are typed once, in
# source/PluginDescription.h, where the code reads them; the build reads them from there too, so
# that the plug-in targets, the packages and the installer can never disagree with the code.
#
# Sets ORVANE_PRODUCT_NAME, ORVANE_MAKER_NAME, ORVANE_MAKER_WEBSITE, ORVANE_PRODUCT_SUMMARY and
# ORVANE_VERSION (major.minor.patch). Included before project(), which takes the version.

set (orvane_description_header "${CMAKE_CURRENT_LIST_DIR}/../source/PluginDescription.h")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvane_description_header}")
file (STRINGS "${orvane_description_header}" orvane_fact_lines REGEX "^inline constexpr (auto|int) k[A-Za-z]+ = ")

# orvane_read_fact (<variable> <constant> <text|number>): the value of one constant of the header.
function (orvane_read_fact variable constant kind)
    if (kind STREQUAL "text")
        set (value_pattern "\"([^\"]*)\"")
    else()
        set (value_pattern "([0-9]+)")
    endif()

    foreach (line IN LISTS orvane_fact_lines)
        if (line MATCHES "^inline constexpr (auto|int) ${constant} = ${value_pattern};$")
            set (${variable} "${CMAKE_MATCH_2}" PARENT_SCOPE)
            return()
        endif()
    endforeach()

    message (FATAL_ERROR "${orvane_description_header} has no line 'inline constexpr ... ${constant} = ...;'")
endfunction()

orvane_read_fact (ORVANE_PRODUCT_NAME kProductName text)
orvane_read_fact (ORVANE_MAKER_NAME kMakerName text)
# Also for scripts that read the build's cache (the Windows installer's maker).
set (ORVANE_MAKER_NAME "${ORVANE_MAKER_NAME}" CACHE INTERNAL "The product's maker, from source/PluginDescription.h")
orvane_read_fact (ORVANE_MAKER_WEBSITE kMakerWebsite text)
orvane_read_fact (ORVANE_PRODUCT_SUMMARY kProductSummary text)
orvane_read_fact (orvane_version_major kVersionMajor number)
orvane_read_fact (orvane_version_minor kVersionMinor number)
orvane_read_fact (orvane_version_patch kVersionPatch number)
set (ORVANE_VERSION "${orvane_version_major}.${orvane_version_minor}.${orvane_version_patch}")
