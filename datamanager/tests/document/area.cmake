# librsvg renders the pages of the calendar works in the tests; the library itself never links it.
pkg_check_modules(UBO_DM_DOC_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
target_link_libraries(${exe} PRIVATE PkgConfig::UBO_DM_DOC_RSVG)
