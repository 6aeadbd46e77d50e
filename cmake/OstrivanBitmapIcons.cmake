# ostrivan_add_bitmap_icon(TARGET NAME SVG SIZES...): renders SVG to a bitmap
# of each size (premultiplied RGBA, 4 bytes a pixel, row by row) and adds
# them uncompressed to TARGET's resources as :/icons/NAME/SIZE.rgba. A
# square SVG is expected; the sizes cover the scales a screen may have (1x,
# 1.25x, 1.5x, 2x, 3x of the size drawn), so that no size is scaled.
function(ostrivan_add_bitmap_icon target name svg)
    set(sizes ${ARGN})
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/bitmap_icons/${name}")
    set(files)
    foreach(size IN LISTS sizes)
        list(APPEND files "${dir}/${size}.rgba")
    endforeach()
    add_custom_command(OUTPUT ${files}
        COMMAND ostrivan_rendericon "${svg}" "${dir}" ${sizes}
        DEPENDS ostrivan_rendericon "${svg}"
        COMMENT "Rendering ${name} at ${sizes}"
        VERBATIM)
    qt_add_resources(${target} "bitmap_icon_${name}"
        PREFIX "/icons/${name}"
        BASE "${dir}"
        OPTIONS --no-compress
        FILES ${files})
endfunction()
