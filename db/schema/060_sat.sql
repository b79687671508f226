-- CF-e SAT issuing: the fiscal documents kept under their key. A CF-e keeps the device's whole
-- answer line (the signed CF-e in Base64 inside it); an NFC-e keeps its XML under "NFe" + key.

-- One row per key, written only through NFE_XML_IU.
CREATE TABLE NFE_XML (
  CHAVE_NFE    VARCHAR(100) NOT NULL,
  -- the operator's name (a user's name is at most 30 characters; room for more)
  USUARIO      VARCHAR(50),
  ARQUIVO_XML  BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_NFE_XML PRIMARY KEY (CHAVE_NFE)
);

-- A new key gets its row; a key already kept gets the new text and operator (one NFC-e is
-- stored twice: signed, then authorised).
SET TERM ^ ;
CREATE PROCEDURE NFE_XML_IU (CHAVE VARCHAR(100), USUARIO VARCHAR(50), ARQUIVO BLOB SUB_TYPE TEXT)
AS
BEGIN
  UPDATE OR INSERT INTO NFE_XML (CHAVE_NFE, USUARIO, ARQUIVO_XML)
  VALUES (:CHAVE, :USUARIO, :ARQUIVO)
  MATCHING (CHAVE_NFE);
END^
SET TERM ; ^

-- The session numbers this terminal drew for SAT commands that no order keeps (status and session
-- queries, and the like): the device answers a session query with the last command it ran under
-- a number, so none is drawn again while the device may still hold it. A ring of each terminal's
-- last thousand, ORDEM counting its draws.
CREATE TABLE SAT_SESSAO_COMANDO (
  CAIXA    VARCHAR(3) NOT NULL,
  POSICAO  INTEGER NOT NULL,
  ORDEM    BIGINT NOT NULL,
  NUMERO   INTEGER NOT NULL,
  CONSTRAINT PK_SAT_SESSAO_COMANDO PRIMARY KEY (CAIXA, POSICAO)
);
CREATE INDEX IX_SAT_SESSAO_COMANDO_NUMERO ON SAT_SESSAO_COMANDO (NUMERO);
CREATE DESCENDING INDEX IX_SAT_SESSAO_COMANDO_ORDEM ON SAT_SESSAO_COMANDO (CAIXA, ORDEM);

-- CF-e a device issued that the books lack (a database put back from an old copy), which the shop
-- said it settled outside the program: the opening of the sale screen no longer names that range
-- of that device. A gap of other bounds is named again.
CREATE TABLE SAT_CFE_CONFERIDOS (
  SERIE      VARCHAR(9) NOT NULL,
  PRIMEIRO   INTEGER NOT NULL,
  ULTIMO     INTEGER NOT NULL,
  DATA_HORA  TIMESTAMP,
  CONSTRAINT PK_SAT_CFE_CONFERIDOS PRIMARY KEY (SERIE, PRIMEIRO, ULTIMO)
);
