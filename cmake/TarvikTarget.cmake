# Warnings and include roots shared by every target of ours. -Wshadow and -Wconversion are on
# because the code passes them; -Wsign-conversion is not (yet).
function(tarvik_configure_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
    if(TARVIK_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
