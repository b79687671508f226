#pragma once
// The exception of the fiscal-document layer and the small stateless routines shared by the
// signing back-ends, the web-service template and the NF-e writer.

#include "platform/sys/Digits.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>

class EFscDFeException : public Exception {
public:
    using Exception::Exception;
    static EFscDFeException CreateDef(const QString& Msg) { return EFscDFeException(Msg); }
};

// A folder with its final "/".
QString ComBarraFinal(const QString& Pasta);

QString FormatarNumeroDocumentoFiscal(const QString& Numero); // "000.004.567"
QString FormatarNumeroDocumentoComAno(const QString& Numero); // "0000.00000004567"

// Foreign-trade document numbers written into NF-e items; years are checked against today.
bool ValidaDIDSI(const QString& Numero);
bool ValidaDIRE(const QString& Numero);
bool ValidaRE(const QString& Numero);
bool ValidaDrawback(const QString& Numero);
bool ValidaRECOPI(const QString& Numero);
bool ValidaNVE(const QString& NVE);

// DigitoModulo11 (platform/sys/Digits.h) serves the check digits of these numbers.

// The first Id="..." value from the sixth character on; empty when there is none.
QString ExtraiURI(const QByteArray& ConteudoXML);
bool XmlEstaAssinado(const QByteArray& ConteudoXML);
