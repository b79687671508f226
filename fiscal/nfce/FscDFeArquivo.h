#pragma once
// Files the fiscal-document components save: the documents themselves (signed, processed), each
// flushed to disk, and copies of the traffic (requests and answers as they went), whole or absent
// but not waited onto the disk, since nothing is ever recovered from them.

#include <QByteArray>
#include <QString>

class TFscDFe;

namespace dfearquivo {

// Under the component's save folder unless NomeArquivo or aPath names one; the UTF-8 declaration
// put in front when missing; the same bytes already in the file are not written again. A failure
// goes to the component's GerarException.
bool Gravar(TFscDFe& Dono, const QString& NomeArquivo, QByteArray ConteudoXML, const QString& aPath, bool Duravel);

} // namespace dfearquivo
