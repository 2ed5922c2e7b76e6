BEGIN;
SET client_min_messages = warning;
DROP TRIGGER custo_medio_material_atual_trg ON telok_mat.custo_medio_material;
DROP TRIGGER solicitacao_compra_aberta_trg ON telok_mat.solicitacao_compra;
DROP TRIGGER item_compra_pendencia_trg ON telok_mat.item_compra;
DROP TRIGGER ordem_compra_pendencia_trg ON telok_mat.ordem_compra;
DROP SCHEMA telok__pkg_telok, telok__pkg_erro, telok_fis__pkg_inconsistencia_contabil,
            telok_mat__pkg_solicitacao_compra, telok_mat__pkg_ordem_compra CASCADE;
DROP PROCEDURE telok.set_nls_parameters();
DROP FUNCTION telok_mat.custo_medio(numeric, oracle.date, numeric),
              telok_mat.custo_medio__em_linha(numeric, oracle.date, numeric),
              telok_mat.custo_medio_historico(numeric, oracle.date, numeric),
              telok_mat.custo_medio_material_atual(),
              telok_mat.recalcula_solicitacao_aberta(numeric, numeric, numeric),
              telok_mat.recalcula_pendencia_compra(numeric, numeric),
              telok_mat.solicitacao_compra_aberta(),
              telok_mat.item_compra_pendencia(),
              telok_mat.ordem_compra_pendencia();
DROP VIEW telok_mat.v_custo_medio_atual, telok_mat.v_solicitacao_aberta, telok_mat.v_pendencia_compra;
DROP TABLE telok_mat.solicitacao_aberta, telok_mat.pendencia_compra, telok_mat.custo_medio_atual;
COMMIT;
