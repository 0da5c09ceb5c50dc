// Where Windows differs in a name that the listing shows as a node's file
// while the system opens it as another: the long form takes "N2." as it
// is, a directory that does not exist.
#include "stdout_node_file_test.h"

#include <string>

std::string nameTakenOtherwise(const std::string& dir) { return "\\\\?\\" + dir + "\\N2.\\PCBOARD.DAT"; }
