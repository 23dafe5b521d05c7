# Warnings and include roots shared by every target of ours. -Wshadow and -Wconversion are on
# because the code passes them; -Wsign-conversion is not (yet).
function(tarvik_configure_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
    # GCC 12 with optimisation reports "literal" + std::string&& as an overlapping memcpy (GCC
    # bug 105651): a false alarm in the standard library's own code, on dozens of string joins.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
    endif()
    if(TARVIK_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
