#include "app/uModulosDados.h"

#include "app/uDmConexao.h"
#include "app/uDmPelgrum.h"

TModulosDados::TModulosDados()
{
    FConexao = std::make_unique<TDmConexao>();
    DmConexao = FConexao.get();
    if (!Conectado())
        return;
    try {
        FPelgrum = std::make_unique<TDmPelgrum>();
    } catch (...) {
        // The connection module goes too, so that no global is left pointing at a freed module.
        DmConexao = nullptr;
        FConexao.reset();
        throw;
    }
    DmPelgrum = FPelgrum.get();
}

TModulosDados::~TModulosDados()
{
    DmPelgrum = nullptr;
    FPelgrum.reset();
    DmConexao = nullptr;
    FConexao.reset();
}

bool TModulosDados::Conectado() const
{
    return FConexao && FConexao->ConexaoDBX.Connected();
}
