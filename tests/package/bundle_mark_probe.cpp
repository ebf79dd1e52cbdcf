// Prints the bundle-type command's answer of this program: the writer test marks copies of it.
#include <cstdio>

#include "framework/bundle_mark.h"

int main() {
  std::puts(framework::bundle_type_answer().dump().c_str());
  return 0;
}
