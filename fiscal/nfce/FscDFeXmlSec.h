#pragma once
// Enveloped XML-DSig signing and checking through xmlsec1 (OpenSSL engine) over libxml2, and XSD
// validation. Documents are parsed without network, without external DTDs and without outside
// entities: the only DTD accepted is the internal subset that signing inserts to declare Id.

#include <QByteArray>
#include <QString>

namespace DFeXmlSec {

// Once per process; a failure raises and the next call tries again. Shut down at exit.
void Inicializar();

// "<!DOCTYPE test [<!ATTLIST infElement Id ID #IMPLIED>]>" right after the XML declaration.
QByteArray DocType(const QString& infElement);
QByteArray InserirDocType(const QByteArray& ConteudoXML, const QString& infElement);

// Raises when the text declares a DTD or an entity of its own.
void RecusarDTD(const QByteArray& ConteudoXML);

// Signs the signature element found for the node settings with the PKCS#12 key; the text must
// already hold the template. The result is the whole document as libxml2 writes it.
QByteArray Assinar(const QByteArray& ConteudoXML, const QByteArray& DadosPFX, const QByteArray& Senha,
    const QString& infElement, const QString& SignatureNode, const QString& SelectionNamespaces);

// Drops the key kept from the last PKCS#12 (the back-ends call it when they unload).
void EsquecerChave();

// Checks the signature with the public key of the given DER certificate (integrity, not chain).
bool Verificar(const QByteArray& ConteudoXML, const QByteArray& CertificadoDER, const QString& infElement,
    const QString& SignatureNode, const QString& SelectionNamespaces, QString& MsgErro);

bool ValidarSchema(const QByteArray& ConteudoXML, const QString& ArqSchema, QString& MsgErro);

// Tests: how many outside resources the loader refused since start.
int RecusasDeEntidadeExterna();

} // namespace DFeXmlSec
