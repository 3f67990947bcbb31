// Built for the P6 on purpose: the executable-form check must refuse it.
// The larger of two numbers compiles to a CMOV there, and it carries one
// long NOP, another P6 instruction.
#include <cstdlib>

__attribute__((noinline)) int Larger(int a, int b) {
  asm volatile(".byte 0x0f, 0x1f, 0x00");  // nop DWORD PTR [eax]
  return a > b ? a : b;
}

int main(int argc, char** argv) {
  return Larger(argc, argc > 1 ? std::atoi(argv[1]) : 0);
}
