-- The module's other statements in their translated form, run as a buyer on
-- the edge-case fixture. Each check raises an error when it fails.
\set ON_ERROR_STOP 1
SET SESSION AUTHORIZATION "COMPRADOR1";
SET search_path = compat, oracle, pg_catalog, "$user", public;

-- After connect: role with password, NLS settings, company.
SELECT telok.set_role_identified('telok_user', :'senha');
SELECT current_user = 'telok_user' AS role_persists \gset
\if :role_persists
\else
  \echo 'SET ROLE did not persist' \quit
\endif
CALL telok.set_nls_parameters();
CALL telok__pkg_telok.set_empresa(1::numeric);

-- Session hand-off rows.
INSERT INTO telok.telok_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '3', 2), ('*BDE*SERVER NAME', 'X', 1), ('A*BDE*', 'no', 3);
DO $$ BEGIN
  IF (SELECT string_agg(name, ',' ORDER BY n_value) FROM telok.telok_session WHERE name LIKE '*BDE*%') <> '*BDE*SERVER NAME,*BDE*LANGUAGE' THEN
    RAISE EXCEPTION 'session rows';
  END IF;
END $$;
DELETE FROM telok.telok_session WHERE name LIKE '*BDE*%';
SELECT count(*) = 1 AS one_left FROM telok.telok_session \gset
DELETE FROM telok.telok_session;

-- Helpers.
SELECT RAZAO_SOCIAL NOME FROM TELOK_FIS.EMPRESA WHERE Codigo_Empresa = 1::numeric;
SELECT SESSION_USER "USER" FROM dual;
SELECT CODIGO_FUNCIONARIO FROM TELOK_RH.FUNCIONARIO WHERE USERNAME = 'COMPRADOR1'::text;
SELECT telok__pkg_telok.get_empresa() EMPRESA FROM dual;
SELECT nextval('TELOK_MAT.SQ_SOLICITACAO_COMPRA') SEQUENCIAL FROM DUAL;
SELECT oracle.sysdate() "Data" FROM DUAL;

-- Console: default warehouse, validation, search dialog with a text filter.
select almoxarifado_padrao from telok_ven.parametros where codigo_empresa = 1::numeric;
SELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO , NOME FROM TELOK_MAT.V_ALMOXARIFADO A WHERE  CODIGO_ALMOXARIFADO = 1::numeric   AND EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E WHERE E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO );
SELECT * FROM (
SELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO "Código", NOME "Descrição"   FROM TELOK_MAT.V_ALMOXARIFADO  A  WHERE EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E WHERE E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO )
) q
/* Clausula WHERE */
WHERE UPPER("Código") LIKE '%1%'::text
/* Clausula ORDER BY */
ORDER BY "Descrição";

-- Requisition generation: empty record, then the insert.
SELECT /*PRG# 2076*/ S.* FROM TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO S WHERE 1 = 2;
PREPARE ins(numeric, numeric, numeric, numeric, numeric, numeric, oracle.date, numeric, oracle.date, text, text, text, text,
            numeric, numeric, numeric, text, numeric, text, text, numeric, oracle.date, numeric, numeric, numeric, text) AS
insert into /*PRG# 2076*/ TELOK_MAT.SOLICITACAO_COMPRA(
  ANO_SOLICITACAO, NUMERO_SOLICITACAO, CODIGO_OBJETO_CUSTO, CODIGO_MATERIAL, ANO_PROCESSO, NUMERO_PROCESSO, DATA,
  QUANTIDADE, PREVISAO_ENTREGA, APROVADO, AUTORIZANTE, MARCA, CODIGO_USUARIO, TIPO, FORMA, CODIGO_OBJETO_CUSTO_ORCAMENTO,
  CODIGO_EMPENHO, OBSERVACAO, CODIGO_FUNCIONARIO, USO_INTERNO, CODIGO_UNIDADE_MEDIDA, CODIGO_EMPRESA, DATA_APROVACAO,
  PRIORIDADE, CODIGO_ALMOXARIFADO, SEQUENCIAL_ORDEM_SERVICO, ORIGEM)
values($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $3, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26);
BEGIN;
EXECUTE ins(2026, nextval('telok_mat.sq_solicitacao_compra'), NULL, 3, NULL, NULL, oracle.sysdate(), 30, trunc(oracle.sysdate()) + 10,
            'S', NULL, NULL, 'COMPRADOR1', 1, 1, NULL, 'Urgente', 1, NULL, 'KG', 1, trunc(oracle.sysdate()), 0, 1, NULL, 'C');
COMMIT;

-- Per-product requisition view, its modify and delete, the purchase-order view.
PREPARE sol(numeric, numeric) AS
SELECT T.*
  FROM (SELECT S.ID_SOLICITACAO_COMPRA, S.CODIGO_EMPRESA, S.ORIGEM,
               CASE WHEN S.ORIGEM = 'C' THEN 'Console' ELSE 'Padrão' END DESCRICAO_ORIGEM,
               S.DATA, S.ANO_SOLICITACAO, S.NUMERO_SOLICITACAO, F.NOME NOME_SOLICITANTE, P.CODIGO_PRODUTO,
               P.DESCRICAO DESCRICAO_PRODUTO, S.CODIGO_UNIDADE_MEDIDA, S.QUANTIDADE, S.PREVISAO_ENTREGA, S.OBSERVACAO
          FROM TELOK_MAT.SOLICITACAO_COMPRA S
               LEFT JOIN TELOK_RH.FUNCIONARIO F ON S.CODIGO_FUNCIONARIO = F.CODIGO_FUNCIONARIO
               CROSS JOIN TELOK_VEN.PRODUTO P
         WHERE S.CODIGO_EMPRESA = CASE WHEN $1 = 0 THEN S.CODIGO_EMPRESA ELSE $1 END
           AND S.CODIGO_MATERIAL = P.CODIGO_MATERIAL
           AND P.SEQUENCIAL_PRODUTO = $2
           AND NOT EXISTS (SELECT 1 FROM TELOK_MAT.ORDEM_COMPRA O
                            WHERE O.ANO_ORDEM_COMPRA = S.ANO_PROCESSO AND O.NUMERO_ORDEM_COMPRA = S.NUMERO_PROCESSO)
           AND S.APROVADO IN ('S','P')
           AND S.ID_ITEM_COMPRA IS NULL) T WHERE T.QUANTIDADE > 0 ORDER BY T.DATA DESC;
CREATE TEMP TABLE sol1 AS EXECUTE sol(1, 1);
CREATE TEMP TABLE sol3 AS EXECUTE sol(0, 3);
SELECT (SELECT sum(quantidade) FROM sol1) = telok_mat__pkg_solicitacao_compra.quantidade_solicitacao(1, 1, 1, trunc(oracle.sysdate()), 0, 0)
       AND (SELECT count(*) FROM sol3) = 1 AS views_ok \gset
\if :views_ok
\else
  \echo 'requisition view and quantidade_solicitacao disagree' \quit
\endif
PREPARE upd(numeric, oracle.date, text, numeric, numeric) AS
update TELOK_MAT.SOLICITACAO_COMPRA set QUANTIDADE = $1, PREVISAO_ENTREGA = $2, OBSERVACAO = $3
where ANO_SOLICITACAO = $4 and NUMERO_SOLICITACAO = $5;
EXECUTE upd(35, trunc(oracle.sysdate()) + 5, 'Alterada', 2024, 101);
PREPARE del(numeric, numeric) AS
delete from TELOK_MAT.SOLICITACAO_COMPRA where ANO_SOLICITACAO = $1 and NUMERO_SOLICITACAO = $2;
EXECUTE del(2024, 102);
PREPARE oc(numeric, numeric) AS
SELECT T.*, T.VALOR_ICMS_ST + T.VALOR_IPI + T.VALOR_ICMS VALOR_IMPOSTOS
  FROM (SELECT O.CODIGO_EMPRESA, O.DATA_EMISSAO, O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, P.CODIGO_PRODUTO,
               P.DESCRICAO DESCRICAO_PRODUTO, IC.CODIGO_UNIDADE_MEDIDA,
               telok_mat__pkg_ordem_compra.quantidade_pendente(p.CODIGO_MATERIAL, O.CODIGO_EMPRESA ) QUANTIDADE,
               IC.VALOR_UNITARIO, NVL(IC.FRETE, 0) FRETE, NVL(IC.VALOR_ICMS_ST, 0) VALOR_ICMS_ST, NVL(IC.VALOR_IPI, 0) VALOR_IPI,
               IC.ACRESCIMO_VALOR, IC.DESCONTO_VALOR,
               NVL(IC.QUANTIDADE * IC.VALOR_UNITARIO * IC.PERCENTUAL_ICMS / 100, 0) VALOR_ICMS,
               CASE WHEN IC.TIPO_ACRESCIMO_DESCONTO = 'P' THEN NVL(IC.QUANTIDADE * IC.VALOR_UNITARIO * IC.DESCONTO_PERCENTUAL / 100, 0) ELSE IC.DESCONTO_VALOR END VALOR_DESCONTO,
               CASE WHEN IC.TIPO_ACRESCIMO_DESCONTO = 'P' THEN NVL(IC.QUANTIDADE * IC.VALOR_UNITARIO * IC.ACRESCIMO_PERCENTUAL / 100, 0) ELSE IC.ACRESCIMO_VALOR END VALOR_ACRESCIMO,
               IC.VALOR_TOTAL
          FROM TELOK_MAT.ORDEM_COMPRA O, TELOK_MAT.ITEM_COMPRA IC, TELOK_VEN.PRODUTO P
         WHERE O.CODIGO_EMPRESA = CASE WHEN $1 = 0 THEN O.CODIGO_EMPRESA ELSE $1 END
           AND O.ANO_ORDEM_COMPRA = IC.ANO_ORDEM_COMPRA
           AND O.NUMERO_ORDEM_COMPRA = IC.NUMERO_ORDEM_COMPRA
           AND IC.CODIGO_MATERIAL= P.CODIGO_MATERIAL
           AND P.SEQUENCIAL_PRODUTO = $2) T
 WHERE T.QUANTIDADE > 0
 ORDER BY T.DATA_EMISSAO DESC;
EXECUTE oc(1, 1);

-- Error translation and accounting inconsistencies.
select telok__pkg_erro.mensagem_erro('ERROR:  division by zero'::text) mensagem from dual;
CALL telok_fis__pkg_inconsistencia_contabil.grava_inconsistencia();
select i.*, substr(i.descricao_erro, 1, 250) descricao from telok_fis.inconsistencia_contabilizacao i order by i.data, i.especie;
CALL telok_fis__pkg_inconsistencia_contabil.zera_inconsistencia();
DELETE FROM TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO;
RESET ROLE;
RESET SESSION AUTHORIZATION;
\echo statements ok
