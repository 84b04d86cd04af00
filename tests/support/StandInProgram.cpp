// Stands in for a downloaded new version in the update tests: a program for
// this machine that notes where it was started from in "<its path>.started"
// and ends.

#include <fstream>
#include <string>

int main(int, char** argv)
{
    std::ofstream(std::string(argv[0]) + ".started") << argv[0] << '\n';
    return 0;
}
