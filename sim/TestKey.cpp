// The update key of the test builds (corvena-testkey, update-testkey,
// corvena-next): the stand-in's test key, given by sim/CMakeLists.txt.
#include "core/update/UpdateKey.cpp"
