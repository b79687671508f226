/*
 * Assembles complete XML documents as byte arrays from shared fragments for signature, issuer, QR
 * code, recipient and transport. The two NFC-e constants describe one sale and the two NF-e
 * constants one invoice, so within each pair the differences are those of the layout version. No
 * whitespace stands between elements, which makes the texts fit for comparison byte by byte. The
 * constants are initialised from top to bottom, so a fragment has to stand above the documents
 * built from it. A changed fragment changes each document that includes it.
 */
#pragma once
// The whole documents written by hand from the layouts (NFC-e 4.00 and 3.10, NF-e 4.00 and 2.00),
// shared by the writer's and the reader's tests.

#include "nfew_support.h"

#include <QByteArray>

namespace nfew_teste {

// Only the Reference URI depends on the argument. It must be "#" plus the Id attribute of infNFe,
// and that Id is "NFe" followed by the key, so chave is passed without the prefix. The rest of the
// block is the same for every key.
inline QByteArray Assinatura(const char* chave)
{
    // The first literal is wrapped in a QByteArray because chave is a plain pointer: two const
    // char pointers cannot be added, while QByteArray + const char* concatenates.
    return QByteArray("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                      "<Reference URI=\"#NFe")
        + chave
        + "\"><Transforms>"
          "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
          "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
          "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>AAAA</DigestValue>"
          "</Reference></SignedInfo><SignatureValue>AAAA</SignatureValue><KeyInfo><X509Data>"
          "<X509Certificate>AAAA</X509Certificate></X509Data></KeyInfo></Signature>";
}
// Built once for both NFC-e documents, which carry the same Id. kNFe400 builds its own from the
// other key, and kNFe200 has no signature.
const QByteArray kAssinaturaNFCe = Assinatura(kChaveNFCe);

// Used by all four documents. Its CNPJ is also part of their access keys and of the key in
// kQrCode, so a new number here means new keys, with new check digits, in all of those places.
const QByteArray kEmit = "<emit><CNPJ>11222333000181</CNPJ><xNome>MERCADO EXEMPLO LTDA</xNome>"
                         "<xFant>MERCADO EXEMPLO</xFant><enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>100</nro>"
                         "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
                         "<CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone>"
                         "</enderEmit><IE>110042490114</IE><CRT>3</CRT></emit>";

// The p parameter begins with the 44 digits from the Id of the NFC-e documents, without the "NFe"
// prefix, and has to change along with them. An XML parser drops the CDATA markers and returns the
// bare address, but a byte comparison sees them, so they belong to the expected text.
const QByteArray kQrCode = "<qrCode><![CDATA[https://www.nfce.fazenda.sp.gov.br/qrcode?p="
                           "35170511222333000181650010000001011123456788|2|1|1|"
                           "0123456789ABCDEF0123456789ABCDEF01234567]]></qrCode>";

// The amounts agree with each other. Item 1 is 2 * 12.50 = 25.00 with 18% ICMS = 4.50; item 2 is
// 1.5 * 8.99 = 13.485, rounded to 13.49; vNF is 38.49. Payments of 40.00 and 8.49 less vTroco
// 10.00 give 38.49 again. The Id repeats values from the body: cUF 35, year and month 1705, the
// issuer's CNPJ, mod 65, serie 001, nNF 000000101, tpEmis 1, cNF 12345678 and cDV 8. Item 2 shows
// optional parts left out: it has no vTotTrib, PIS or COFINS.
const QByteArray kNFCe400
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<infNFe versao=\"4.00\" Id=\"NFe35170511222333000181650010000001011123456788\">"
      "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie><nNF>101</nNF>"
      "<dhEmi>2017-05-02T10:15:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
      "<tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>8</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal>"
      "<indPres>1</indPres><procEmi>0</procEmi><verProc>Tivenco 1.0</verProc></ide>"
    + kEmit
    + "<dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest>"
      "<det nItem=\"1\"><prod><cProd>001</cProd><cEAN>7891000100103</cEAN><xProd>ARROZ TIPO 1 5KG</xProd>"
      "<NCM>10063021</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>12.5000000000</vUnCom>"
      "<vProd>25.00</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>UN</uTrib><qTrib>2.0000</qTrib>"
      "<vUnTrib>12.5000000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><vTotTrib>3.50</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
      "<vBC>25.00</vBC><pICMS>18.0000</pICMS><vICMS>4.50</vICMS></ICMS00></ICMS>"
      "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto></det>"
      "<det nItem=\"2\"><prod><cProd>002</cProd><cEAN>SEM GTIN</cEAN><xProd>FEIJAO PRETO 1KG</xProd>"
      "<NCM>07133319</NCM><CEST>1700100</CEST><CFOP>5405</CFOP><uCom>KG</uCom><qCom>1.5000</qCom>"
      "<vUnCom>8.9900000000</vUnCom><vProd>13.49</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>KG</uTrib>"
      "<qTrib>1.5000</qTrib><vUnTrib>8.9900000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS></imposto></det>"
      "<total><ICMSTot><vBC>25.00</vBC><vICMS>4.50</vICMS><vICMSDeson>0.00</vICMSDeson>"
      "<vFCPUFDest>0.00</vFCPUFDest><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
      "<vFCPSTRet>0.00</vFCPSTRet><vProd>38.49</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
      "<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
      "<vOutro>0.00</vOutro><vNF>38.49</vNF><vTotTrib>3.50</vTotTrib></ICMSTot></total>"
      "<transp><modFrete>9</modFrete></transp>"
      "<pag><detPag><tPag>01</tPag><vPag>40.00</vPag></detPag><detPag><tPag>03</tPag><vPag>8.49</vPag>"
      "<card><tpIntegra>1</tpIntegra><CNPJ>12345678000195</CNPJ><tBand>01</tBand><cAut>123456</cAut></card>"
      "</detPag><vTroco>10.00</vTroco></pag>"
      "<infAdic><infCpl>Obrigado pela preferencia</infCpl></infAdic></infNFe>"
      "<infNFeSupl>"
    + kQrCode + "<urlChave>https://www.nfce.fazenda.sp.gov.br/consulta</urlChave></infNFeSupl>" + kAssinaturaNFCe
    + "</NFe>";

// The same sale as kNFCe400 in the older layout. ide gains indPag after natOp, and item 2, which
// has no barcode, writes empty cEAN and cEANTrib elements instead of "SEM GTIN". The totals have
// no vFCP, vFCPST, vFCPSTRet or vIPIDevol, though vFCPUFDest stays. Each payment is a pag of its
// own without detPag, and there is no vTroco, so the payments add up to 48.49 against a vNF of
// 38.49. infNFeSupl holds the QR code without urlChave. An edit to the sale itself has to be made
// in both constants.
const QByteArray kNFCe310
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<infNFe versao=\"3.10\" Id=\"NFe35170511222333000181650010000001011123456788\">"
      "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><indPag>0</indPag><mod>65</mod><serie>1</serie>"
      "<nNF>101</nNF><dhEmi>2017-05-02T10:15:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
      "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>8</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe>"
      "<indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>Tivenco 1.0</verProc></ide>"
    + kEmit
    + "<dest><CPF>12345678909</CPF><indIEDest>9</indIEDest></dest>"
      "<det nItem=\"1\"><prod><cProd>001</cProd><cEAN>7891000100103</cEAN><xProd>ARROZ TIPO 1 5KG</xProd>"
      "<NCM>10063021</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>12.5000000000</vUnCom>"
      "<vProd>25.00</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>UN</uTrib><qTrib>2.0000</qTrib>"
      "<vUnTrib>12.5000000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><vTotTrib>3.50</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
      "<vBC>25.00</vBC><pICMS>18.0000</pICMS><vICMS>4.50</vICMS></ICMS00></ICMS>"
      "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto></det>"
      "<det nItem=\"2\"><prod><cProd>002</cProd><cEAN/><xProd>FEIJAO PRETO 1KG</xProd>"
      "<NCM>07133319</NCM><CEST>1700100</CEST><CFOP>5405</CFOP><uCom>KG</uCom><qCom>1.5000</qCom>"
      "<vUnCom>8.9900000000</vUnCom><vProd>13.49</vProd><cEANTrib/><uTrib>KG</uTrib>"
      "<qTrib>1.5000</qTrib><vUnTrib>8.9900000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS></imposto></det>"
      "<total><ICMSTot><vBC>25.00</vBC><vICMS>4.50</vICMS><vICMSDeson>0.00</vICMSDeson>"
      "<vFCPUFDest>0.00</vFCPUFDest><vBCST>0.00</vBCST><vST>0.00</vST>"
      "<vProd>38.49</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
      "<vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
      "<vOutro>0.00</vOutro><vNF>38.49</vNF><vTotTrib>3.50</vTotTrib></ICMSTot></total>"
      "<transp><modFrete>9</modFrete></transp>"
      "<pag><tPag>01</tPag><vPag>40.00</vPag></pag><pag><tPag>03</tPag><vPag>8.49</vPag>"
      "<card><tpIntegra>1</tpIntegra><CNPJ>12345678000195</CNPJ><tBand>01</tBand><cAut>123456</cAut></card></pag>"
      "<infAdic><infCpl>Obrigado pela preferencia</infCpl></infAdic></infNFe>"
      "<infNFeSupl>"
    + kQrCode + "</infNFeSupl>" + kAssinaturaNFCe + "</NFe>";

// Holds the content of dest without its tags, because the documents continue differently: kNFe400
// puts indIEDest before IE, while kNFe200 goes straight on to IE.
const QByteArray kDest55 = "<CNPJ>11444777000161</CNPJ><xNome>CLIENTE EXEMPLO SA</xNome><enderDest>"
                           "<xLgr>AV PAULISTA</xLgr><nro>1000</nro><xBairro>BELA VISTA</xBairro><cMun>3550308</cMun>"
                           "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01310100</CEP><cPais>1058</cPais>"
                           "<xPais>BRASIL</xPais></enderDest>";

// A complete element, inserted unchanged in both NF-e documents, so it may hold only what both
// layouts accept. The carrier is identified by CPF instead of CNPJ and has the text ISENTO as its
// IE. Weights are written with three decimals.
const QByteArray kTransp55 = "<transp><modFrete>0</modFrete><transporta><CPF>12345678909</CPF>"
                             "<xNome>TRANSPORTES RAPIDO</xNome><IE>ISENTO</IE><xEnder>RUA A 10</xEnder>"
                             "<xMun>CAMPINAS</xMun><UF>SP</UF></transporta><veicTransp><placa>ABC1234</placa>"
                             "<UF>SP</UF></veicTransp><vol><qVol>2</qVol><esp>CAIXA</esp><pesoL>10.500</pesoL>"
                             "<pesoB>11.000</pesoB></vol></transp>";

const QByteArray kNFe400
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<infNFe versao=\"4.00\" Id=\"NFe35170511222333000181550010000020011876543212\">"
      "<ide><cUF>35</cUF><cNF>87654321</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie>"
      "<nNF>2001</nNF><dhEmi>2017-05-02T10:15:00-03:00</dhEmi><dhSaiEnt>2017-05-02T14:00:00-03:00</dhSaiEnt>"
      "<tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>2</cDV>"
      "<tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal><indPres>0</indPres><procEmi>0</procEmi>"
      "<verProc>Tivenco 1.0</verProc></ide>"
    + kEmit + "<dest>" + kDest55
    + "<indIEDest>1</indIEDest><IE>110042490114</IE><email>compras@cliente.com.br</email></dest>"
      "<det nItem=\"1\"><prod><cProd>A100</cProd><cEAN>7891000100103</cEAN><xProd>CAIXA DE PAPELAO</xProd>"
      "<NCM>48191000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>3.2500000000</vUnCom>"
      "<vProd>32.50</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib>"
      "<vUnTrib>3.2500000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>32.50</vBC><pICMS>18.0000</pICMS>"
      "<vICMS>5.85</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS>"
      "<vPIS>0.00</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>0.00</vBC>"
      "<pCOFINS>0.0000</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSAliq></COFINS></imposto></det>"
      "<total><ICMSTot><vBC>32.50</vBC><vICMS>5.85</vICMS><vICMSDeson>0.00</vICMSDeson>"
      "<vFCPUFDest>0.00</vFCPUFDest><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
      "<vFCPSTRet>0.00</vFCPSTRet><vProd>32.50</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
      "<vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
      "<vOutro>0.00</vOutro><vNF>32.50</vNF></ICMSTot></total>"
    + kTransp55 + "<pag><detPag><tPag>01</tPag><vPag>32.50</vPag></detPag><vTroco>0.00</vTroco></pag></infNFe>"
    + Assinatura(kChaveNFe) + "</NFe>";

// The invoice of kNFe400 in the oldest layout here. The issue date is a plain dEmi, and the exit
// is split into dSaiEnt and hSaiEnt, with no UTC offset. indPag is present, while idDest,
// indFinal, indPres and indIEDest are not. Tax rates have two decimals, 18.00 instead of 18.0000,
// but quantities keep four and unit prices ten. The totals lack vICMSDeson, the vFCP fields and
// vIPIDevol. The document ends after transp, without pag or Signature, so it also stands for an
// unsigned note.
const QByteArray kNFe200
    = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<infNFe versao=\"2.00\" Id=\"NFe35170511222333000181550010000020011876543212\">"
      "<ide><cUF>35</cUF><cNF>87654321</cNF><natOp>VENDA DE MERCADORIA</natOp><indPag>0</indPag><mod>55</mod>"
      "<serie>1</serie><nNF>2001</nNF><dEmi>2017-05-02</dEmi><dSaiEnt>2017-05-02</dSaiEnt>"
      "<hSaiEnt>14:00:00</hSaiEnt><tpNF>1</tpNF><cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis>"
      "<cDV>2</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><procEmi>0</procEmi><verProc>Tivenco 1.0</verProc></ide>"
    + kEmit + "<dest>" + kDest55
    + "<IE>110042490114</IE><email>compras@cliente.com.br</email></dest>"
      "<det nItem=\"1\"><prod><cProd>A100</cProd><cEAN>7891000100103</cEAN><xProd>CAIXA DE PAPELAO</xProd>"
      "<NCM>48191000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>10.0000</qCom><vUnCom>3.2500000000</vUnCom>"
      "<vProd>32.50</vProd><cEANTrib>7891000100103</cEANTrib><uTrib>UN</uTrib><qTrib>10.0000</qTrib>"
      "<vUnTrib>3.2500000000</vUnTrib><indTot>1</indTot></prod>"
      "<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>32.50</vBC><pICMS>18.00</pICMS>"
      "<vICMS>5.85</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.00</pPIS>"
      "<vPIS>0.00</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>0.00</vBC>"
      "<pCOFINS>0.00</pCOFINS><vCOFINS>0.00</vCOFINS></COFINSAliq></COFINS></imposto></det>"
      "<total><ICMSTot><vBC>32.50</vBC><vICMS>5.85</vICMS><vBCST>0.00</vBCST><vST>0.00</vST>"
      "<vProd>32.50</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
      "<vII>0.00</vII><vIPI>0.00</vIPI><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
      "<vOutro>0.00</vOutro><vNF>32.50</vNF></ICMSTot></total>"
    + kTransp55 + "</infNFe></NFe>";

} // namespace nfew_teste
