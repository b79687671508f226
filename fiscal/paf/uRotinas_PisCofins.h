#pragma once
// TSPED_PC: the EFD-Contribuições (PIS/COFINS) builder. It holds nothing yet: DmSPED owns one so
// that the module's shape is the final one; its blocks come with that file.

class TSPED_PC {
public:
    TSPED_PC() = default; // CrieInstancia
    ~TSPED_PC() = default; // DestruaInstancia
    TSPED_PC(const TSPED_PC&) = delete;
    TSPED_PC& operator=(const TSPED_PC&) = delete;
};
