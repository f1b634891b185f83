# Corrects the .ttl files that JUCE's helper has just written into an LV2 bundle, in place.
# Usage: cmake -DBUNDLE=<dir.lv2> -P FixLv2Metadata.cmake
# What is corrected, and why, is described in lv2-metadata.awk.

if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "FixLv2Metadata: no bundle at '${BUNDLE}'")
endif()

find_program(AWK_PROGRAM NAMES awk mawk gawk REQUIRED)

file(GLOB ttl_files "${BUNDLE}/*.ttl")

foreach(ttl IN LISTS ttl_files)
    execute_process(
        COMMAND "${AWK_PROGRAM}" -v "marker=# Corrected for LV2 hosts and validators after generation."
                -f "${CMAKE_CURRENT_LIST_DIR}/lv2-metadata.awk" "${ttl}"
        OUTPUT_FILE "${ttl}.fixed"
        RESULT_VARIABLE result)

    if(NOT result EQUAL 0)
        file(REMOVE "${ttl}.fixed")
        message(FATAL_ERROR "FixLv2Metadata: correcting ${ttl} failed")
    endif()

    file(RENAME "${ttl}.fixed" "${ttl}")
endforeach()
