#include "app/uModulosDados.h"

#include "app/uDmConexao.h"
#include "app/uDmPelgrum.h"

TModulosDados::TModulosDados()
{
    FConexao = std::make_unique<TDmConexao>();
    DmConexao = FConexao.get();
    if (!Conectado())
        return;
    FPelgrum = std::make_unique<TDmPelgrum>();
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
