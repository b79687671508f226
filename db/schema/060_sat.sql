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

-- The last CF-e number (nCFe) each terminal stored per device (the device's serial), kept by the
-- database as CF-e keys reach the orders, sale or cancellation alike. A session is committed with
-- this terminal's rows (PEDIDO.NCFE_SESSAO): a CF-e the device later answers for that session is
-- the order's only when its number comes after them. The numbers are the device's own and run in
-- order, so the clocks of the device and of the terminal never enter the decision. Six digits
-- wrap: a number counts as later when it lies less than half the range ahead.
CREATE TABLE SAT_NUMERACAO (
  CAIXA      VARCHAR(3) NOT NULL,
  NSERIE     VARCHAR(9) NOT NULL,
  NCFE       INTEGER NOT NULL,
  ATUALIZADO TIMESTAMP,
  CONSTRAINT PK_SAT_NUMERACAO PRIMARY KEY (CAIXA, NSERIE)
);

SET TERM ^ ;
CREATE PROCEDURE SAT_NUMERACAO_GRAVA (CAIXA VARCHAR(3), CHAVE VARCHAR(100))
AS
DECLARE VARIABLE C VARCHAR(100);
DECLARE VARIABLE N INTEGER;
BEGIN
  C = TRIM(CHAVE);
  IF (C STARTING WITH 'CFe') THEN
    C = SUBSTRING(C FROM 4);
  -- Only a CF-e key (model 59) of a known terminal carries a device's number.
  IF (CAIXA IS NULL OR C IS NULL OR CHAR_LENGTH(C) <> 44 OR C NOT SIMILAR TO '[0-9]{44}'
      OR SUBSTRING(C FROM 21 FOR 2) <> '59') THEN
    EXIT;
  N = CAST(SUBSTRING(C FROM 32 FOR 6) AS INTEGER);
  MERGE INTO SAT_NUMERACAO T
  USING (SELECT CAST(:CAIXA AS VARCHAR(3)) AS CAIXA, CAST(SUBSTRING(:C FROM 23 FOR 9) AS VARCHAR(9)) AS NSERIE,
                :N AS NCFE FROM RDB$DATABASE) S
  ON T.CAIXA = S.CAIXA AND T.NSERIE = S.NSERIE
  WHEN MATCHED AND MOD(S.NCFE - T.NCFE + 1000000, 1000000) BETWEEN 1 AND 499999 THEN
    UPDATE SET NCFE = S.NCFE, ATUALIZADO = CURRENT_TIMESTAMP
  WHEN NOT MATCHED THEN
    INSERT (CAIXA, NSERIE, NCFE, ATUALIZADO) VALUES (S.CAIXA, S.NSERIE, S.NCFE, CURRENT_TIMESTAMP);
END^

CREATE TRIGGER SAT_NUMERACAO_PEDIDO FOR PEDIDO AFTER INSERT OR UPDATE POSITION 0 AS
BEGIN
  IF (INSERTING OR NEW.CHAVE_NFE IS DISTINCT FROM OLD.CHAVE_NFE) THEN
    EXECUTE PROCEDURE SAT_NUMERACAO_GRAVA(NEW.CAIXA, NEW.CHAVE_NFE);
  IF (INSERTING OR NEW.CHAVE_CANC IS DISTINCT FROM OLD.CHAVE_CANC) THEN
    EXECUTE PROCEDURE SAT_NUMERACAO_GRAVA(NEW.CAIXA, NEW.CHAVE_CANC);
END^
SET TERM ; ^
