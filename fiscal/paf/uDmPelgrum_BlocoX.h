#pragma once
// The Bloco X files filled from the database: one per reduction Z and the stock file. Free
// functions over DmPelgrum, so the data module's header stays as it is.

#include "platform/sys/DateTime.h"

#include <QString>

class TFscBlocoX;
class TDmPelgrum;

namespace blocox {

// The process-wide component, owned by DmFsc (made anew when DmFsc is), signing with OpenSSL.
TFscBlocoX& FscBlocoX1();

// Company, software house and the certificate file and password of the terminal's settings.
void PreencherCabecalho(TDmPelgrum& Dm, TFscBlocoX& AFscBlocoX);
// The terminal's reductions of the period, each written signed under pNomeArq (the last one
// stays). Every error reaches the caller.
void GerarXMLReducao(TDmPelgrum& Dm, TDateTime pDatai, TDateTime pDataf, const QString& pNomeArq);
// Every product with the company's stock, signed under pNomeArq.
void GerarXMLEstoque(TDmPelgrum& Dm, TDateTime pDatai, TDateTime pDataf, const QString& pNomeArq);

// After a stored reduction: that fiscal day's "REDUCAO_<serial>_<YYYYMMDD>.xml" and
// "ESTOQUE_<YYYYMMDD>.xml" in the Menu Fiscal folder. Nothing without the company's certificate;
// a failure is shown and gives False (the reduction stays stored).
bool GravaArquivosBlocoX(TDmPelgrum& Dm, const QString& NumSerie, TDateTime DataMovimento);

// A file name part taken from data ("/", "\" or "..") would leave the folder.
bool NomeArquivoSeguro(const QString& Parte);

} // namespace blocox
