# The installed man pages, compressed as man-db and Debian expect; smoothview's page, which only
# sources shadeview's, becomes a link to it.
foreach(page shadeview capture make_teapot plgconvert)
  if(EXISTS "${viewer_man1}/${page}.1")
    execute_process(COMMAND gzip -9nf "${viewer_man1}/${page}.1" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${viewer_man1}/${page}.1 failed")
    endif()
  endif()
endforeach()
if(EXISTS "${viewer_man1}/smoothview.1")
  file(REMOVE "${viewer_man1}/smoothview.1")
  file(CREATE_LINK shadeview.1.gz "${viewer_man1}/smoothview.1.gz" SYMBOLIC)
endif()
