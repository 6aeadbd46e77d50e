# ostrivan_add_png_icon(TARGET NAME SVG SIZES...): renders SVG to PNG files
# of each size and adds them to TARGET's resources as :/icons/NAME/SIZE.png.
# A square SVG is expected; the sizes cover the scales a screen may have
# (1x, 1.25x, 1.5x, 2x, 3x of the size drawn), so that no size is scaled.
function(ostrivan_add_png_icon target name svg)
    set(sizes ${ARGN})
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/png_icons/${name}")
    set(files)
    foreach(size IN LISTS sizes)
        list(APPEND files "${dir}/${size}.png")
    endforeach()
    add_custom_command(OUTPUT ${files}
        COMMAND ostrivan_rendericon "${svg}" "${dir}" ${sizes}
        DEPENDS ostrivan_rendericon "${svg}"
        COMMENT "Rendering ${name} at ${sizes}"
        VERBATIM)
    qt_add_resources(${target} "png_icon_${name}"
        PREFIX "/icons/${name}"
        BASE "${dir}"
        FILES ${files})
endfunction()
