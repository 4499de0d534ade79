# Run by cpack after the install into its staging folder: the copyright file (which holds the
# licences, so they are not shipped twice), the changelog, compressed, and lintian's overrides;
# the binaries lose the compiler's .comment section, as Debian's own packages do.
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VIEWER_DOCDIR}")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "no documentation folder at ${doc}")
endif()
file(READ "${CPACK_VIEWER_SOURCE_DIR}/LICENSE" licence)
file(READ "${CPACK_VIEWER_SOURCE_DIR}/platform/FONT-LICENSE.txt" fonts)
file(WRITE "${doc}/copyright"
     "shadeview: the programs, tools and documentation\n\n${licence}\n"
     "The fonts\n\n${fonts}\n"
     "The teapot (teapot.plg, teapot-patches.txt) is made from Martin Newell's public-domain data of 1975.\n")
execute_process(COMMAND date -R -u -d "${CPACK_VIEWER_RELEASE_DATE}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "date cannot read ${CPACK_VIEWER_RELEASE_DATE}")
endif()
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${CPACK_PACKAGE_VERSION} (${CPACK_VIEWER_RELEASE_DATE}).\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${stamp}\n")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip changelog failed")
endif()
file(REMOVE "${doc}/LICENSE" "${doc}/FONT-LICENSE.txt")

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${usr}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy ${program} failed")
  endif()
endforeach()

# "programm" is the spelling of the original platform's message for polygons of four corners, kept
# as it was; the teapot's patch data is make_teapot's input, not documentation.
file(WRITE "${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
     "${CPACK_PACKAGE_NAME}: spelling-error-in-binary programm program [usr/bin/*]\n"
     "${CPACK_PACKAGE_NAME}: package-contains-documentation-outside-usr-share-doc [usr/share/shadeview/teapot-patches.txt]\n")
