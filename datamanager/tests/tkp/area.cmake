# The store tests write binary property lists with libplist to check that they are read.
target_link_libraries(${exe} PRIVATE PkgConfig::LIBPLIST)
