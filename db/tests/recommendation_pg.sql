SELECT TMP.* ,
       NVL((SELECT  COUNT(1)
             FROM TELOK_PCP.LOTE_ENTRADA LE
             WHERE LE.SEQUENCIAL_PRODUTO = TMP.SEQUENCIAL_PRODUTO
               AND LE.CANCELADO = 0
               AND LE.EXPEDIDO  = 0 ),0 )  ESTOQUE_ATUAL_VOLUME  ,
       ROUND((TMP.TOTAL_VENDAS_MES / $1 ),2 ) MEDIA_VENDAS_MES ,
       ROUND((TMP.TOTAL_VENDAS_MES / (4 * $1)  ),2) MEDIA_VENDA_POR_SEMANA ,
       TRUNC(oracle.sysdate()) + ROUND(TMP.ESTOQUE_ATUAL /  CASE WHEN ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) = 0 THEN 1 ELSE ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) END ) DATA_DURACAO_ESTOQUE ,
       CASE WHEN TMP.ESTOQUE_ATUAL <= TMP.ESTOQUE_MINIMO THEN
         TMP.ESTOQUE_MAXIMO - TMP.ESTOQUE_ATUAL
       ELSE 0 END   QUANTIDADE_RECOMENDADA  ,
       CASE WHEN TMP.ESTOQUE_ATUAL <= TMP.ESTOQUE_MINIMO THEN
         0
       WHEN ROUND(TMP.ESTOQUE_ATUAL /  CASE WHEN ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) = 0 THEN 1 ELSE ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) END )  < TMP.LEAD_TIME THEN
         1
       WHEN ROUND(TMP.ESTOQUE_ATUAL /  CASE WHEN ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) = 0 THEN 1 ELSE ROUND((TMP.TOTAL_VENDAS_MES / (30 * $1 ) )) END )  = TMP.LEAD_TIME THEN
         2
       ELSE NULL
       END STATUS_ESTOQUE
  FROM(
SELECT 0 SELECIONADO ,
       PR.CODIGO_PRODUTO ,
       PR.SEQUENCIAL_PRODUTO ,
       PR.DESCRICAO ,
       PR.CODIGO_UNIDADE_MEDIDA ,
       F.NOME NOME_FAMILIA   ,
       G.NOME NOME_GRUPO  ,
       G.CODIGO_GRUPO ,
       F.CODIGO_FAMILIA ,
       E.ESTOQUE_MINIMO ,
       E.ESTOQUE_MAXIMO  ,
       M.LEAD_TIME ,
       nvl( (CASE WHEN P.FORMA_ESTOQUE_COMERCIAL = 'S'  THEN
          (SELECT PESO FROM telok_mat__pkg_saldo_estoque.ppl_saldo_estoque_atual(AL.CODIGO_EMPRESA ,E.CODIGO_ALMOXARIFADO ,M.CODIGO_MATERIAL, TRUNC(oracle.sysdate())))
       WHEN P.FORMA_ESTOQUE_COMERCIAL IN ( 'F', 'C') THEN
          (select sum(le.peso)
              from telok_pcp.lote_entrada le
              where le.sequencial_produto = pr.sequencial_produto
                and le.cancelado = 0
                and le.codigo_almoxarifado = E.CODIGO_ALMOXARIFADO
                and le.expedido  = 0 )
        ELSE 0 END ) , 0 ) ESTOQUE_ATUAL  ,

       nvl( (CASE WHEN P.FORMA_ESTOQUE_COMERCIAL = 'S' THEN
          (SELECT  QUANTIDADE  FROM telok_mat__pkg_saldo_estoque.ppl_saldo_estoque_atual(AL.CODIGO_EMPRESA ,E.CODIGO_ALMOXARIFADO ,M.CODIGO_MATERIAL, TRUNC(oracle.sysdate())))
       WHEN P.FORMA_ESTOQUE_COMERCIAL IN ('F' , 'C') THEN
          (select COUNT(1)
              from telok_pcp.lote_entrada le
              where le.sequencial_produto = pr.sequencial_produto
                and le.cancelado = 0
                and le.codigo_almoxarifado = E.CODIGO_ALMOXARIFADO
                and le.expedido  = 0 )
        ELSE 0 END ) , 0 ) ESTOQUE_ATUAL_VOLUME,
       telok_mat.custo_medio(M.CODIGO_MATERIAL, oracle.sysdate(), AL.CODIGO_EMPRESA) CUSTO_MEDIO ,
       PR.QUANTIDADE_EMBALAGEM ,
       telok_mat__pkg_solicitacao_compra.quantidade_solicitacao(M.CODIGO_MATERIAL, E.CODIGO_ALMOXARIFADO, AL.CODIGO_EMPRESA, TRUNC(oracle.sysdate() ) ,0 , 0)  QUANTIDADE_SOLICITADA ,
       telok_mat__pkg_ordem_compra.quantidade_pendente(M.CODIGO_MATERIAL, AL.CODIGO_EMPRESA )  QUANTIDADE_COMPRADA  ,
       NVL(PPL.TOTAL_VENDAS_MES , 0) TOTAL_VENDAS_MES ,
       TRUNC ( trunc(oracle.sysdate()) -1 - ADD_MONTHS (TRUNC(oracle.sysdate()), - $1 ) ) DIAS ,
       NVL(PPL.TOTAL_VENDAS_TERC_SEMANA, 0 ) TOTAL_VENDAS_TERC_SEMANA  ,
       NVL(PPL.TOTAL_VENDAS_SEG_SEMANA ,0 )  TOTAL_VENDAS_SEG_SEMANA ,
       NVL(PPL.TOTAL_VENDAS_PRIM_SEMANA , 0 ) TOTAL_VENDAS_PRIM_SEMANA,
       SOL.NUMERO_SOLICITACAO ,
       '                                                                                                                ' OBSERVACAO ,
       0 SITUACAO_ST  ,
       L.DESCRICAO DESCRICAO_LINHA  ,
       AL.CODIGO_EMPRESA ,
       '            ' PREVISAO_ENTREGA   ,
       AL.CODIGO_ALMOXARIFADO ,
       PR.CODIGO_MATERIAL ,
       NVL(I.CONFIRMA ,0) CONFIRMA_COMPRA
  FROM TELOK_MAT.MATERIAL M
       LEFT JOIN (SELECT MAX(SC.NUMERO_SOLICITACAO) NUMERO_SOLICITACAO ,
               MAX(SC.ANO_SOLICITACAO) ANO_SOLICITACAO  ,
               MAX(SC.OBSERVACAO) OBSERVACAO ,
               MAX(SC.PREVISAO_ENTREGA) PREVISAO_ENTREGA ,
               SC.CODIGO_MATERIAL
          FROM TELOK_MAT.SOLICITACAO_COMPRA SC
          WHERE SC.ORIGEM = 'C'
            AND TRUNC(SC.DATA) = (SELECT MAX(TRUNC(SC2.DATA))
                                   FROM TELOK_MAT.SOLICITACAO_COMPRA SC2
                                   WHERE SC2.CODIGO_MATERIAL = SC.CODIGO_MATERIAL
                                     AND SC2.ORIGEM = 'C' )
          GROUP BY  SC.CODIGO_MATERIAL                        ) SOL ON SOL.CODIGO_MATERIAL = M.CODIGO_MATERIAL
       CROSS JOIN TELOK_VEN.PRODUTO PR
       LEFT JOIN ( SELECT PPL.*
          FROM telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas( $1 ) PPL ) PPL ON PPL.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO
       CROSS JOIN TELOK_VEN.LINHA L
       CROSS JOIN TELOK_MAT.FAMILIA F
       CROSS JOIN TELOK_MAT.GRUPO G
       CROSS JOIN TELOK_MAT.ESTOQUE E
       CROSS JOIN TELOK_MAT.IDENTIFICACAO I
       CROSS JOIN TELOK_MAT.ALMOXARIFADO AL
       CROSS JOIN TELOK_VEN.PARAMETROS P

 WHERE PR.CODIGO_MATERIAL = M.CODIGO_MATERIAL
   AND L.SEQUENCIAL_LINHA = PR.SEQUENCIAL_LINHA
   AND I.CODIGO_IDENTIFICACAO = M.CODIGO_IDENTIFICACAO
   AND AL.CODIGO_ALMOXARIFADO = E.CODIGO_ALMOXARIFADO
   AND E.CODIGO_MATERIAL  = M.CODIGO_MATERIAL
   AND G.CODIGO_GRUPO     = PR.CODIGO_GRUPO
   AND G.CODIGO_FAMILIA   = F.CODIGO_FAMILIA
   AND M.CODIGO_FAMILIA   = F.CODIGO_FAMILIA
   AND AL.CODIGO_EMPRESA  = P.CODIGO_EMPRESA
   AND E.CODIGO_ALMOXARIFADO = $2
   AND M.SITUACAO  = 'D'
   AND M.TIPO_MATERIAL = 'P'
   AND EXISTS ( SELECT 1
                  FROM  TELOK_MAT.GRUPO_USUARIO GU
                  WHERE GU.CODIGO_GRUPO = G.CODIGO_GRUPO
                    AND GU.USUARIO = TRIM(SESSION_USER)
                    AND GU.SOLICITA_COMPRA = 1 )
   ) TMP
  WHERE ( ( ( TMP.ESTOQUE_ATUAL <= TMP.ESTOQUE_MINIMO ) AND
            ( $3 = 1 )  ) OR
          ( $3 = 0 )  )
  ORDER BY TMP.CODIGO_PRODUTO
