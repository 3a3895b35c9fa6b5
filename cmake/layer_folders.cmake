# vorn_layer_folder_of(path out): the folder of the layer that holds `path`
# (relative to the source tree), the longest one with an include root in
# VORN_LAYER_ROOTS_DIR (vorn_folder_root); "" when no layer holds it.
function(vorn_layer_folder_of path out)
  set(found "")
  set(prefix "")
  string(REPLACE "/" ";" parts "${path}")
  list(POP_BACK parts)
  foreach(part IN LISTS parts)
    string(APPEND prefix "${part}")
    if(IS_SYMLINK ${VORN_LAYER_ROOTS_DIR}/${prefix}/${prefix})
      set(found ${prefix})
    endif()
    string(APPEND prefix "/")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
