#include "app/uModulosDados.h"

#include "app/uDmAuxiliar.h"
#include "app/uDmConexao.h"
#include "app/uDmPelgrum.h"

TModulosDados::TModulosDados()
{
    FConexao = std::make_unique<TDmConexao>();
    DmConexao = FConexao.get();
    if (!Conectado())
        return;
    try {
        FAuxiliar = std::make_unique<TDmAuxiliar>();
        DmAuxiliar = FAuxiliar.get();
        FPelgrum = std::make_unique<TDmPelgrum>();
    } catch (...) {
        // The earlier modules go too, so that no global is left pointing at a freed module.
        DmAuxiliar = nullptr;
        FAuxiliar.reset();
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
    DmAuxiliar = nullptr;
    FAuxiliar.reset();
    DmConexao = nullptr;
    FConexao.reset();
}

bool TModulosDados::Conectado() const
{
    return FConexao && FConexao->ConexaoDBX.Connected();
}
