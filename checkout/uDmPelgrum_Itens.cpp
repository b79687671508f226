// The item rules of the main data module: what every order item passes before it is saved.

#include "app/uDmPelgrum.h"
#include "app/uLibrary.h"

void TDmPelgrum::CdsPedidoItensBeforePost(TDataSet* DataSet)
{
    CdsPedidoItensMD5REGISTRO->SetAsString(GeraMD5Registro(DataSet));
}
