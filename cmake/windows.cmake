# The Windows program: what only its build does. Included from
# CMakeLists.txt when building for Windows.
