// A "newer client" that crashes at once when started: the package the
// stand-in offers to show that an update whose client cannot start is
// undone.
#include <cstdlib>

extern "C" [[gnu::used]] constexpr char corvena_file_version[] = "CORVENA-FILEVERSION:1.8.0.0";

int main()
{
    std::abort();
}
