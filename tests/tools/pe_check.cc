// Checks that qva.exe (and qvstage.exe beside it) is what the oldest target
// systems load: a 32-bit GUI-subsystem (console, for qvstage.exe) PE with
// subsystem version 4.0, importing only ANSI entry
// points that Windows 98 provides (from an allowed list), and carrying one
// icon group and a version record 1.00 for US English and no other
// resource; shipped stripped, with no symbol table and no debug sections;
// with no TLS directory, code made only of instructions that a 486
// executes, and at most 64 KB in all (96 KB for qvstage.exe).
//
// Usage: pe_check <qva.exe> <allowed-imports.txt> <objdump> [console]
// The list holds one DLL!Function per line; '#' starts a comment. <objdump>
// is the cross toolchain's disassembler (i686-w64-mingw32-objdump): the
// check reads its decoding, it decodes nothing itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> g_image;
int g_failures = 0;

void Fail(const std::string& what) {
  std::cout << "FAIL " << what << "\n";
  ++g_failures;
}

bool Has(std::size_t offset, std::size_t size) {
  return offset <= g_image.size() && size <= g_image.size() - offset;
}

std::uint32_t U32(std::size_t offset) {
  if (!Has(offset, 4)) return 0;
  return g_image[offset] | (g_image[offset + 1] << 8) |
         (g_image[offset + 2] << 16) |
         (static_cast<std::uint32_t>(g_image[offset + 3]) << 24);
}

std::uint16_t U16(std::size_t offset) {
  if (!Has(offset, 2)) return 0;
  return static_cast<std::uint16_t>(g_image[offset] | (g_image[offset + 1] << 8));
}

struct Section {
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_offset;
  std::uint32_t raw_size;
};
std::vector<Section> g_sections;

// File offset of a relative virtual address, or 0 when it maps nowhere.
std::size_t FileOffset(std::uint32_t rva) {
  for (const Section& s : g_sections) {
    const std::uint32_t size = std::max(s.virtual_size, s.raw_size);
    if (rva >= s.virtual_address && rva < s.virtual_address + size) {
      return s.raw_offset + (rva - s.virtual_address);
    }
  }
  return 0;
}

std::string CString(std::size_t offset) {
  std::string text;
  while (Has(offset, 1) && g_image[offset] != 0 && text.size() < 512) {
    text += static_cast<char>(g_image[offset++]);
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A wide-character variant: a name ending in a capital W after a small
// letter (CreateFileW), as opposed to GetWindow or wcslen.
bool IsWideVariant(const std::string& name) {
  return name.size() >= 2 && name.back() == 'W' &&
         std::islower(static_cast<unsigned char>(name[name.size() - 2]));
}

void CheckImports(std::uint32_t import_rva, const std::set<std::string>& allowed) {
  std::size_t descriptor = FileOffset(import_rva);
  if (descriptor == 0) {
    Fail("no import table");
    return;
  }
  int count = 0;
  for (;; descriptor += 20) {
    const std::uint32_t lookup = U32(descriptor);
    const std::uint32_t name_rva = U32(descriptor + 12);
    const std::uint32_t thunk = U32(descriptor + 16);
    if (name_rva == 0) break;
    const std::string dll = Lower(CString(FileOffset(name_rva)));
    std::size_t entry = FileOffset(lookup != 0 ? lookup : thunk);
    for (;; entry += 4) {
      const std::uint32_t value = U32(entry);
      if (value == 0) break;
      if ((value & 0x80000000u) != 0) {
        Fail("import by ordinal from " + dll);
        continue;
      }
      const std::string function = CString(FileOffset(value) + 2);
      ++count;
      if (IsWideVariant(function)) Fail("wide-character import " + dll + "!" + function);
      if (allowed.count(dll + "!" + function) == 0) {
        Fail("import not known on Windows 98: " + dll + "!" + function);
      }
    }
  }
  std::cout << "imports: " << count << " functions checked\n";
}

struct ResourceEntry {
  std::uint32_t id;  // numeric ids only; a named entry is reported
  std::uint32_t offset;
  bool directory;
};

std::vector<ResourceEntry> ResourceDirectory(std::size_t dir) {
  std::vector<ResourceEntry> entries;
  const std::uint16_t named = U16(dir + 12);
  const std::uint16_t ids = U16(dir + 14);
  for (std::size_t i = 0; i < static_cast<std::size_t>(named) + ids; ++i) {
    const std::size_t e = dir + 16 + i * 8;
    const std::uint32_t name = U32(e);
    const std::uint32_t target = U32(e + 4);
    if ((name & 0x80000000u) != 0) Fail("named resource entry");
    entries.push_back({name & 0x7FFFFFFFu, target & 0x7FFFFFFFu,
                       (target & 0x80000000u) != 0});
  }
  return entries;
}

void CheckResources(std::uint32_t resource_rva) {
  const std::size_t base = FileOffset(resource_rva);
  if (base == 0) {
    Fail("no resources");
    return;
  }
  std::set<std::uint32_t> types;
  for (const ResourceEntry& type : ResourceDirectory(base)) {
    types.insert(type.id);
    const auto names = ResourceDirectory(base + type.offset);
    if (type.id == 14 && names.size() != 1) Fail("icon groups: " + std::to_string(names.size()));
    if (type.id != 16) continue;
    if (names.size() != 1) Fail("version records: " + std::to_string(names.size()));
    for (const ResourceEntry& name : names) {
      for (const ResourceEntry& language : ResourceDirectory(base + name.offset)) {
        if (language.id != 0x409) Fail("version record language " + std::to_string(language.id));
        const std::size_t data_entry = base + language.offset;
        const std::size_t data = FileOffset(U32(data_entry));
        const std::uint32_t size = U32(data_entry + 4);
        // VS_VERSIONINFO: a header, the key "VS_VERSION_INFO" in UTF-16, then
        // VS_FIXEDFILEINFO on a 4-byte boundary.
        std::size_t fixed = data + 6 + 2 * (std::strlen("VS_VERSION_INFO") + 1);
        fixed = (fixed + 3) & ~std::size_t{3};
        if (!Has(data, size) || U32(fixed) != 0xFEEF04BDu) {
          Fail("version record without VS_FIXEDFILEINFO");
          continue;
        }
        const bool file_ok = U32(fixed + 8) == 0x00010000u && U32(fixed + 12) == 0;
        const bool product_ok = U32(fixed + 16) == 0x00010000u && U32(fixed + 20) == 0;
        if (!file_ok || !product_ok) Fail("version is not 1.00");
        // The Translation value names US English.
        bool english = false;
        for (std::size_t p = data; p + 4 <= data + size; p += 2) {
          if (U16(p) == 0x0409 && (U16(p + 2) == 1252 || U16(p + 2) == 1200)) english = true;
        }
        if (!english) Fail("version record does not name US English");
      }
    }
  }
  if (types != std::set<std::uint32_t>{3, 14, 16}) {
    std::string list;
    for (std::uint32_t t : types) list += " " + std::to_string(t);
    Fail("resource types are" + list + ", want icons, one icon group and a version");
  }
  std::cout << "resources: checked\n";
}

// What a 486 executes, by the mnemonics the disassembler prints in Intel
// syntax: the integer instructions of the 8086 to the 386, the 486's own
// (BSWAP, CMPXCHG, XADD, INVD, WBINVD, INVLPG) and the x87 of the 387.
// Everything else is refused: CMOV, FCMOV and FCOMI of the P6, CMPXCHG8B
// and RDTSC of the Pentium, CPUID, UD2, SYSENTER and SYSCALL, the long NOP,
// MMX, SSE and 3DNow!, and whatever the disassembler cannot decode.
// Prefixes, which the disassembler prints as words of their own before the
// instruction.
const std::set<std::string>& Prefixes() {
  static const std::set<std::string> kSet = {
      "lock", "rep", "repz", "repnz", "repe", "repne", "data16", "addr16",
      "cs", "ds", "es", "fs", "gs", "ss"};
  return kSet;
}

const std::set<std::string>& I486Mnemonics() {
  static const std::set<std::string> kSet = {
      // Integer.
      "aaa", "aad", "aam", "aas", "adc", "add", "and", "arpl", "bound", "bsf",
      "bsr", "bswap", "bt", "btc", "btr", "bts", "call", "cbw", "cwde", "cwd",
      "cdq", "clc", "cld", "cli", "clts", "cmc", "cmp", "cmps", "cmpsb",
      "cmpsw", "cmpsd", "cmpxchg", "daa", "das", "dec", "div", "enter", "hlt",
      "idiv", "imul", "in", "inc", "ins", "insb", "insw", "insd", "int",
      "int3", "into", "invd", "invlpg", "iret", "iretd", "iretw", "ja", "jae",
      "jb", "jbe", "jcxz", "jecxz", "je", "jg", "jge", "jl", "jle", "jmp",
      "jne", "jno", "jnp", "jns", "jo", "jp", "js", "lahf", "lar", "lds",
      "lea", "leave", "les", "lfs", "lgdt", "lgs", "lidt", "lldt", "lmsw",
      "lods", "lodsb", "lodsw", "lodsd", "loop", "loope", "loopne", "lsl",
      "lss", "ltr", "mov", "movs", "movsb", "movsw", "movsd", "movsx",
      "movzx", "mul", "neg", "nop", "not", "or", "out", "outs", "outsb",
      "outsw", "outsd", "pop", "popa", "popad", "popaw", "popf", "popfd",
      "popfw", "push", "pusha", "pushad", "pushaw", "pushf", "pushfd",
      "pushfw", "rcl", "rcr", "ret", "retf", "rol", "ror", "sahf", "sal",
      "sar", "sbb", "scas", "scasb", "scasw", "scasd", "seta", "setae",
      "setb", "setbe", "sete", "setg", "setge", "setl", "setle", "setne",
      "setno", "setnp", "setns", "seto", "setp", "sets", "sgdt", "shl",
      "shld", "shr", "shrd", "sidt", "sldt", "smsw", "stc", "std", "sti",
      "stos", "stosb", "stosw", "stosd", "str", "sub", "test", "verr", "verw",
      "wait", "fwait", "wbinvd", "xadd", "xchg", "xlat", "xlatb", "xor",
      // x87.
      "f2xm1", "fabs", "fadd", "faddp", "fbld", "fbstp", "fchs", "fclex",
      "fnclex", "fcom", "fcomp", "fcompp", "fcos", "fdecstp", "fdiv",
      "fdivp", "fdivr", "fdivrp", "ffree", "fiadd", "ficom", "ficomp",
      "fidiv", "fidivr", "fild", "fimul", "fincstp", "finit", "fninit",
      "fist", "fistp", "fisub", "fisubr", "fld", "fld1", "fldcw", "fldenv",
      "fldl2e", "fldl2t", "fldlg2", "fldln2", "fldpi", "fldz", "fmul",
      "fmulp", "fnop", "fpatan", "fprem", "fprem1", "fptan", "frndint",
      "frstor", "fsave", "fnsave", "fscale", "fsin", "fsincos", "fsqrt",
      "fst", "fstcw", "fnstcw", "fstenv", "fnstenv", "fstp", "fstsw",
      "fnstsw", "fsub", "fsubp", "fsubr", "fsubrp", "ftst", "fucom", "fucomp",
      "fucompp", "fxam", "fxch", "fxtract", "fyl2x", "fyl2xp1"};
  return kSet;
}

// Operands that name a register no 486 has.
bool NamesNewerRegister(const std::string& operands) {
  static const char* const kNewer[] = {"mm0", "mm1", "mm2", "mm3", "mm4",
                                       "mm5", "mm6", "mm7", "xmm", "ymm",
                                       "zmm"};
  for (const char* reg : kNewer) {
    if (operands.find(reg) != std::string::npos) return true;
  }
  return false;
}

struct Range {
  std::uint32_t start;
  std::uint32_t end;  // one past
};

// The code of .text as virtual addresses, less the constructor and
// destructor lists that the linker places at its end: each is -1, the
// function addresses, then 0. They are data, and are left out of the
// disassembly.
bool CodeRange(std::size_t optional, Range* range) {
  const std::uint32_t image_base = U32(optional + 28);
  const std::uint16_t sections = U16(optional - 20 + 2);
  const std::size_t table = optional + U16(optional - 20 + 16);
  for (std::size_t i = 0; i < sections; ++i) {
    const std::size_t s = table + i * 40;
    if (CString(s).substr(0, 8) != ".text") continue;
    const std::uint32_t rva = U32(s + 12);
    const std::uint32_t size = std::min(U32(s + 8), U32(s + 16));
    const std::size_t raw = U32(s + 20);
    std::size_t end = raw + size;
    // Walk back over both lists: a trailing 0, entries, then -1.
    for (int list = 0; list < 2; ++list) {
      if (end < raw + 8 || U32(end - 4) != 0) {
        Fail("no constructor and destructor lists at the end of .text");
        return false;
      }
      end -= 4;
      while (end >= raw + 4 && U32(end - 4) != 0xFFFFFFFFu) end -= 4;
      if (end < raw + 4) {
        Fail("constructor or destructor list without its -1");
        return false;
      }
      end -= 4;
    }
    range->start = image_base + rva;
    range->end = image_base + rva + static_cast<std::uint32_t>(end - raw);
    return true;
  }
  Fail("no .text section");
  return false;
}

void CheckInstructions(const std::string& exe, const std::string& objdump,
                       std::size_t optional) {
  Range code;
  if (!CodeRange(optional, &code)) return;
  char bounds[64];
  std::snprintf(bounds, sizeof bounds, " --start-address=0x%X --stop-address=0x%X",
                code.start, code.end);
  const std::string command = "'" + objdump + "' -d -M intel --no-show-raw-insn" +
                              bounds + " -j .text '" + exe + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    Fail("cannot run " + objdump);
    return;
  }
  std::size_t instructions = 0;
  std::size_t refused = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "  401000:\tmov    eax,DWORD PTR [esp+0x4]"
    std::string text(line);
    const std::size_t colon = text.find(":\t");
    if (colon == std::string::npos) continue;
    const std::string address = text.substr(0, colon);
    if (address.find_first_not_of(" 0123456789abcdef") != std::string::npos) {
      continue;
    }
    std::istringstream words(text.substr(colon + 2));
    std::string word;
    bool any = false;
    bool ok = true;
    while (words >> word) {
      any = true;
      if (Prefixes().count(word) != 0) continue;
      // The first word after the prefixes is the instruction, and what
      // follows are its operands.
      std::string operands;
      std::getline(words, operands);
      ok = I486Mnemonics().count(word) != 0 && !NamesNewerRegister(operands) &&
           // NOP with an operand is the P6's long NOP (0F 1F).
           !(word == "nop" &&
             operands.find_first_not_of(" \t\r\n") != std::string::npos);
      break;
    }
    if (!any) continue;
    ++instructions;
    if (!ok) {
      ++refused;
      if (refused <= 20) {
        std::string shown = text.substr(colon + 2);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) {
          shown.pop_back();
        }
        Fail("not in the i486 set at 0x" +
             address.substr(address.find_first_not_of(' ')) + ": " + shown);
      }
    }
  }
  const int status = ::pclose(pipe);
  if (status != 0) Fail(objdump + " failed");
  if (instructions == 0) Fail("no instructions decoded");
  if (refused > 20) Fail(std::to_string(refused - 20) + " more outside the i486 set");
  std::cout << "code: " << instructions << " instructions, " << refused
            << " outside the i486 set\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = argc == 5 && std::string(argv[4]) == "console";
  if (argc != 4 && !console) {
    std::cerr << "usage: pe_check <exe> <allowed-imports.txt> <objdump> [console]\n";
    return 2;
  }
  std::ifstream exe(argv[1], std::ios::binary);
  g_image.assign(std::istreambuf_iterator<char>(exe), std::istreambuf_iterator<char>());
  std::set<std::string> allowed;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string entry;
    if (words >> entry) {
      const std::size_t bang = entry.find('!');
      allowed.insert(Lower(entry.substr(0, bang)) + entry.substr(bang));
    }
  }
  // The program itself needs a few KB, the staging program, which also
  // says what the next run will do, some tens; a stock runtime that crept
  // back in (half a megabyte and more) would show here first.
  if (!console && g_image.size() > 65536) Fail("larger than 64 KB");
  if (console && g_image.size() > 98304) Fail("larger than 96 KB");
  if (g_image.size() < 64 || g_image[0] != 'M' || g_image[1] != 'Z') {
    Fail("not an MZ executable");
    return 1;
  }
  const std::size_t pe = U32(0x3C);
  if (U32(pe) != 0x00004550u) {
    Fail("no PE signature");
    return 1;
  }
  const std::size_t coff = pe + 4;
  const std::size_t optional = coff + 20;
  if (U16(coff) != 0x14C) Fail("machine is not i386");
  if (U16(optional) != 0x10B) Fail("not PE32");
  if ((U16(coff + 18) & 0x0100) == 0) Fail("not marked 32-bit");
  if (U16(optional + 68) != (console ? 3 : 2)) {
    Fail(console ? "subsystem is not the Windows console"
                 : "subsystem is not Windows GUI");
  }
  if (U16(optional + 48) != 4 || U16(optional + 50) != 0) {
    Fail("subsystem version is not 4.0");
  }
  const std::uint16_t sections = U16(coff + 2);
  const std::size_t section_table = optional + U16(coff + 16);
  for (std::size_t i = 0; i < sections; ++i) {
    const std::size_t s = section_table + i * 40;
    g_sections.push_back({U32(s + 12), U32(s + 8), U32(s + 20), U32(s + 16)});
    // Section names longer than eight characters (".debug_info") are kept
    // in the symbol table and stand here as "/offset"; a stripped release
    // has none of either.
    const std::string name = CString(s).substr(0, 8);
    // Code anywhere but .text would escape the instruction check.
    if ((U32(s + 36) & 0x20000000u) != 0 && name != ".text") {
      Fail("executable section " + name);
    }
    if (name.rfind(".debug", 0) == 0 || name.rfind("/", 0) == 0) {
      Fail("debug section " + name);
    }
  }
  if (U32(coff + 8) != 0 || U32(coff + 12) != 0) Fail("not stripped: a symbol table");
  const std::size_t directories = optional + 96;
  CheckImports(U32(directories + 8), allowed);
  // The runtime's thread support brings one, with callbacks that run before
  // the entry point; this program has one thread and wants none.
  if (U32(directories + 9 * 8) != 0 || U32(directories + 9 * 8 + 4) != 0) {
    Fail("TLS directory");
  }
  CheckInstructions(argv[1], argv[3], optional);
  CheckResources(U32(directories + 16));
  std::cout << "pe: 32-bit " << (console ? "console" : "GUI") << ", subsystem " << U16(optional + 48) << "."
            << U16(optional + 50) << ", " << sections << " sections, "
            << g_image.size() << " bytes\n";
  return g_failures == 0 ? 0 : 1;
}
