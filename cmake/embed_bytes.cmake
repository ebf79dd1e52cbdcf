# Writes OUTPUT, a .cpp that defines NAMESPACE::NAME() returning the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" body "${body}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include <cstdint>\n#include <span>\n\n"
     "namespace ${NAMESPACE} {\nnamespace {\nconstexpr std::uint8_t kBytes[${size} + 1] = {\n${body}0};\n}\n"
     "std::span<const std::uint8_t> ${NAME}() { return {kBytes, ${size}}; }\n}  // namespace ${NAMESPACE}\n")
