-- Demo data of a food-industry company, deterministic for a given size:
-- telok_demo.generate(size) makes about SIZE products and 50 x SIZE sales rows,
-- dated relative to today so that the console always has recent sales.

CREATE SCHEMA telok_demo;

-- Turns the module's kept-figure triggers of a table off or on, whatever the release names them:
-- the generator fills the kept figures once after its bulk inserts.
CREATE FUNCTION telok_demo.figuras(tabela regclass, acao text) RETURNS void
  LANGUAGE plpgsql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
DECLARE
  t name;
BEGIN
  FOR t IN SELECT tgname FROM pg_trigger
            WHERE tgrelid = tabela AND NOT tgisinternal LOOP
    EXECUTE format('ALTER TABLE %s %s TRIGGER %I', tabela, acao, t);
  END LOOP;
END
$$;

-- Pseudo-random number in [0, 1) from a row number and a salt.
CREATE FUNCTION telok_demo.rnd(i numeric, salt integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  RETURN (pg_catalog.hashint8extended(i::bigint, salt) & 2147483647)::double precision / 2147483648.0;

-- The secondary indexes and foreign keys of the given tables, dropped; returns the statements that
-- make them again. A bulk load then builds each index once and checks each key in one join,
-- instead of doing both row by row.
CREATE FUNCTION telok_demo.set_aside(tables regclass[]) RETURNS text[]
  LANGUAGE plpgsql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
DECLARE
  ddl    text[] := '{}';
  make   text;
  unmake text;
BEGIN
  -- made again in this order: the indexes, then the foreign keys
  FOR make, unmake IN
    SELECT x.make, x.unmake
      FROM (SELECT 1 AS k, pg_get_indexdef(i.indexrelid) AS make,
                   format('DROP INDEX %s', i.indexrelid::regclass) AS unmake
              FROM pg_index i
             WHERE i.indrelid = ANY (tables)
               AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = i.indexrelid)
            UNION ALL
            SELECT 2, format('ALTER TABLE %s ADD CONSTRAINT %I %s', c.conrelid::regclass, c.conname,
                             pg_get_constraintdef(c.oid)),
                   format('ALTER TABLE %s DROP CONSTRAINT %I', c.conrelid::regclass, c.conname)
              FROM pg_constraint c
             WHERE c.contype = 'f' AND c.conrelid = ANY (tables)) x
     ORDER BY x.k, x.make
  LOOP
    ddl := ddl || make;
    EXECUTE unmake;
  END LOOP;
  RETURN ddl;
END
$$;

CREATE FUNCTION telok_demo.generate(size integer) RETURNS text
  LANGUAGE plpgsql
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
DECLARE
  hoje    oracle.date := trunc(oracle.sysdate());
  n_mat   integer := greatest(ceil(size * 0.9)::integer, 1);
  n_prod  integer := greatest(size, 1);
  n_grp   integer;
  papel   text;
  apart   text[];
  stmt    text;
BEGIN
  IF size < 1 THEN
    RAISE EXCEPTION 'TELOK-20002: Tamanho inválido: %', size;
  END IF;

  INSERT INTO telok_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj) VALUES
    (1, 'Alimentos Bom Sabor Ltda.', 'Bom Sabor', '12.345.678/0001-90'),
    (2, 'Laticínios Serra Azul S.A.', 'Serra Azul', '98.765.432/0001-10');

  INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES
    (1, 1, 'Almoxarifado Central'),
    (2, 1, 'Câmara Fria'),
    (3, 1, 'Depósito de Secos'),
    (4, 2, 'Armazém de Lotes'),
    (5, 2, 'Expedição e Maturação');

  -- Company 1 keeps a balance table, company 2 stocks by entry lot.
  INSERT INTO telok_ven.parametros (codigo_empresa, almoxarifado_padrao, forma_estoque_comercial) VALUES
    (1, 1, 'S'),
    (2, NULL, 'F');

  INSERT INTO telok_mat.familia (codigo_familia, nome) VALUES
    (1, 'Laticínios'), (2, 'Açúcar e Adoçantes'), (3, 'Carnes e Embutidos'),
    (4, 'Grãos e Cereais'), (5, 'Bebidas'), (6, 'Óleos e Gorduras'),
    (7, 'Farinhas e Massas'), (8, 'Embalagens');

  INSERT INTO telok_mat.grupo (codigo_grupo, codigo_familia, nome)
  SELECT row_number() OVER (ORDER BY f, g), f, n
    FROM (VALUES
      (1, 1, 'Leites'), (1, 2, 'Queijos'), (1, 3, 'Iogurtes e Bebidas Lácteas'), (1, 4, 'Manteigas e Requeijões'),
      (2, 1, 'Açúcar Cristal e Refinado'), (2, 2, 'Adoçantes'), (2, 3, 'Mel e Melado'),
      (3, 1, 'Bovinos'), (3, 2, 'Suínos'), (3, 3, 'Frangos'), (3, 4, 'Embutidos e Defumados'),
      (4, 1, 'Arroz'), (4, 2, 'Feijão'), (4, 3, 'Milho e Derivados'),
      (5, 1, 'Sucos e Néctares'), (5, 2, 'Refrigerantes'), (5, 3, 'Cafés e Chás'),
      (6, 1, 'Óleos Vegetais'), (6, 2, 'Margarinas e Gorduras'),
      (7, 1, 'Farinha de Trigo'), (7, 2, 'Massas Secas'), (7, 3, 'Biscoitos'),
      (8, 1, 'Caixas e Bandejas'), (8, 2, 'Filmes e Sacos Plásticos')) v(f, g, n);
  SELECT count(*) INTO n_grp FROM telok_mat.grupo;

  INSERT INTO telok_ven.linha (sequencial_linha, descricao) VALUES
    (1, 'Linha Tradicional'), (2, 'Linha Zero Açúcar'), (3, 'Linha Orgânica'),
    (4, 'Linha Food Service'), (5, 'Linha Infantil'), (6, 'Linha Premium Gourmet');

  INSERT INTO telok_mat.identificacao (codigo_identificacao, descricao, confirma) VALUES
    (1, 'Matéria-prima', 0), (2, 'Revenda', 1), (3, 'Insumo de produção', NULL);

  -- The big tables up to the sales get their indexes and foreign keys once their rows are in (the
  -- orders and requisitions after them read them by index).
  apart := telok_demo.set_aside(ARRAY['telok_mat.material', 'telok_ven.produto', 'telok_mat.estoque',
                                      'telok_mat.movimento_estoque', 'telok_mat.saldo_estoque',
                                      'telok_pcp.lote_entrada', 'telok_mat.custo_medio_material',
                                      'telok_ven.nota_fiscal', 'telok_ven.item_nota_fiscal']::regclass[]);

  -- Materials: mostly available ('D') finished products ('P'), a few others.
  INSERT INTO telok_mat.material (codigo_material, descricao, codigo_unidade_medida, codigo_familia,
                                  codigo_identificacao, situacao, tipo_material, lead_time)
  SELECT i,
         (ARRAY['Leite', 'Açúcar', 'Linguiça', 'Arroz', 'Suco', 'Óleo', 'Macarrão', 'Caixa'])[1 + i % 8]
           || ' ' || (ARRAY['Integral', 'Refinado', 'Defumado', 'Tipo 1', 'de Uva', 'de Soja', 'Espaguete', 'Papelão',
                           'Orgânico', 'Light', 'Especial', 'Família'])[1 + (i / 8) % 12]
           || ' ' || i,
         (ARRAY['KG', 'UN', 'CX', 'LT', 'PC'])[1 + i % 5],
         1 + i % 8,
         1 + i % 3,
         CASE WHEN i % 37 = 0 THEN 'I' WHEN i % 53 = 0 THEN 'B' ELSE 'D' END,
         CASE WHEN i % 23 = 0 THEN 'M' WHEN i % 41 = 0 THEN 'C' ELSE 'P' END,
         5 + floor(telok_demo.rnd(i, 1) * 26)
    FROM generate_series(1, n_mat) i;

  -- Products: one per material, then a second product for some materials.
  -- The group is one of the material's family; every 50th has no line.
  INSERT INTO telok_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida,
                                 quantidade_embalagem, codigo_material, sequencial_linha, codigo_grupo)
  SELECT j, lpad(j::text, 6, '0'),
         m.descricao || CASE WHEN j > n_mat THEN ' - Embalagem ' || (6 * (1 + j % 4)) ELSE '' END,
         m.codigo_unidade_medida,
         CASE WHEN j > n_mat THEN 6 * (1 + j % 4) ELSE 1 END,
         m.codigo_material,
         CASE WHEN j % 50 = 0 THEN NULL ELSE 1 + j % 6 END,
         (SELECT g.codigo_grupo FROM telok_mat.grupo g
           WHERE g.codigo_familia = m.codigo_familia
           ORDER BY g.codigo_grupo
           OFFSET (j / 8) % (SELECT count(*) FROM telok_mat.grupo g2 WHERE g2.codigo_familia = m.codigo_familia)
           LIMIT 1)
    FROM generate_series(1, n_prod) j
         JOIN telok_mat.material m
           ON m.codigo_material = CASE WHEN j <= n_mat THEN j ELSE 1 + ((j - n_mat) * 7) % n_mat END;

  -- Stock limits: each material in one warehouse of each company.
  INSERT INTO telok_mat.estoque (codigo_almoxarifado, codigo_material, estoque_minimo, estoque_maximo)
  SELECT a.almox, m.i,
         CASE WHEN m.i % 29 = 0 THEN NULL ELSE 10 * (1 + floor(telok_demo.rnd(m.i, 2 + a.almox) * 20)) END,
         10 * (1 + floor(telok_demo.rnd(m.i, 2 + a.almox) * 20)) * 3
    FROM generate_series(1, n_mat) m(i)
         CROSS JOIN LATERAL (VALUES (1 + m.i % 3), (4 + m.i % 2)) a(almox);

  -- Stock movements of the balance-table company, and their daily balance
  -- (built in bulk here; the trigger keeps it afterwards).
  ALTER TABLE telok_mat.movimento_estoque DISABLE TRIGGER movimento_estoque_saldo_trg;
  INSERT INTO telok_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, codigo_material, data,
                                           tipo, peso, quantidade, historico)
  SELECT 1, e.codigo_almoxarifado, e.codigo_material,
         hoje - (90 - 25 * k),
         CASE WHEN k = 0 THEN 'E' WHEN k % 2 = 1 THEN 'S' ELSE 'E' END,
         v.q * 2.5, v.q,
         CASE WHEN k % 2 = 1 AND k > 0 THEN 'Saída para produção' ELSE 'Entrada por compra' END
    FROM telok_mat.estoque e
         CROSS JOIN generate_series(0, 3) k
         CROSS JOIN LATERAL (SELECT CASE WHEN k = 0 THEN 20 + floor(telok_demo.rnd(e.codigo_material, 10) * 400)
                                         ELSE 1 + floor(telok_demo.rnd(e.codigo_material * 4 + k, 11) * 15) END AS q) v
   WHERE e.codigo_almoxarifado IN (1, 2, 3);
  ALTER TABLE telok_mat.movimento_estoque ENABLE TRIGGER movimento_estoque_saldo_trg;

  INSERT INTO telok_mat.saldo_estoque (codigo_empresa, codigo_almoxarifado, codigo_material, data, peso, quantidade)
  SELECT codigo_empresa, codigo_almoxarifado, codigo_material, dia,
         sum(sum(CASE tipo WHEN 'E' THEN peso ELSE -peso END))
           OVER (PARTITION BY codigo_empresa, codigo_almoxarifado, codigo_material ORDER BY dia),
         sum(sum(CASE tipo WHEN 'E' THEN quantidade ELSE -quantidade END))
           OVER (PARTITION BY codigo_empresa, codigo_almoxarifado, codigo_material ORDER BY dia)
    FROM (SELECT me.*, trunc(me.data) dia FROM telok_mat.movimento_estoque me) x
   GROUP BY codigo_empresa, codigo_almoxarifado, codigo_material, dia;

  -- Entry lots of the lot-stock company: some cancelled or already shipped.
  INSERT INTO telok_pcp.lote_entrada (sequencial_produto, codigo_almoxarifado, data, peso, cancelado, expedido)
  SELECT p.sequencial_produto, 4 + p.codigo_material % 2,
         hoje - (1 + floor(telok_demo.rnd(p.sequencial_produto * 8 + k, 20) * 60)),
         round((5 + telok_demo.rnd(p.sequencial_produto * 8 + k, 21) * 45)::numeric, 3),
         CASE WHEN telok_demo.rnd(p.sequencial_produto * 8 + k, 22) < 0.08 THEN 1 ELSE 0 END,
         CASE WHEN telok_demo.rnd(p.sequencial_produto * 8 + k, 23) < 0.25 THEN 1 ELSE 0 END
    FROM telok_ven.produto p
         CROSS JOIN generate_series(1, 4) k
   WHERE k <= floor(telok_demo.rnd(p.sequencial_produto, 24) * 5);

  -- Average cost history per material and company (the latest cost is kept once, below).
  PERFORM telok_demo.figuras('telok_mat.custo_medio_material', 'DISABLE');
  INSERT INTO telok_mat.custo_medio_material (codigo_material, codigo_empresa, data, custo_medio)
  SELECT m.i, c.emp, hoje - d.dias,
         round((2 + telok_demo.rnd(m.i, 30 + c.emp) * 60 * (1 + d.dias / 365.0))::numeric, 4)
    FROM generate_series(1, n_mat) m(i)
         CROSS JOIN (VALUES (1), (2)) c(emp)
         CROSS JOIN (VALUES (95), (35), (5)) d(dias);
  INSERT INTO telok_mat.custo_medio_atual SELECT * FROM telok_mat.v_custo_medio_atual;
  PERFORM telok_demo.figuras('telok_mat.custo_medio_material', 'ENABLE');

  -- A year of daily sales: five items per invoice, skewed towards the
  -- first products, every 97th invoice cancelled. Invoices are numbered in the order they were
  -- issued, from a year ago to yesterday between 8:00 and 18:00, and their items are written in
  -- that order, as an ERP writes them day after day.
  INSERT INTO telok_ven.nota_fiscal (id_nota_fiscal, codigo_empresa, numero, serie, data_emissao, codigo_cliente, cancelada)
  SELECT n, 1 + n % 2, n, '1',
         hoje - 365 + ((n - 1)::bigint * 365) / (10 * n_prod)
           + (8 + 10.0 * (((n - 1)::bigint * 365) % (10 * n_prod)) / (10 * n_prod)) / 24.0,
         1 + floor(telok_demo.rnd(n, 40) * 900),
         CASE WHEN n % 97 = 0 THEN 1 ELSE 0 END
    FROM generate_series(1, 10 * n_prod) n;

  INSERT INTO telok_ven.item_nota_fiscal (id_nota_fiscal, sequencial_produto, data_emissao, cancelado,
                                          quantidade, valor_unitario)
  SELECT nf.id_nota_fiscal,
         1 + floor(power(telok_demo.rnd(nf.id_nota_fiscal * 5 + k, 41), 1.6) * n_prod)::integer,
         nf.data_emissao, nf.cancelada,
         1 + floor(telok_demo.rnd(nf.id_nota_fiscal * 5 + k, 42) * 12),
         round((3 + telok_demo.rnd(nf.id_nota_fiscal * 5 + k, 43) * 80)::numeric, 2)
    FROM telok_ven.nota_fiscal nf
         CROSS JOIN generate_series(0, 4) k
   ORDER BY nf.id_nota_fiscal, k;
  PERFORM setval(pg_get_serial_sequence('telok_ven.nota_fiscal', 'id_nota_fiscal'), 10 * n_prod);
  FOREACH stmt IN ARRAY apart LOOP
    EXECUTE stmt;
  END LOOP;

  -- Employees; the buyers' user names match their roles.
  INSERT INTO telok_rh.funcionario (codigo_funcionario, nome, username, codigo_empresa) VALUES
    (1, 'João da Silva Conceição', 'COMPRADOR1', 1),
    (2, 'Maria Aparecida Gonçalves', 'COMPRADOR2', 1),
    (3, 'José Antônio Araújo', 'COMPRADOR_SEM_DIREITO', 2),
    (4, 'Ana Beatriz Simões', NULL, 2),
    (5, 'Sebastião Ribeiro Leão', NULL, 1);

  -- Buyer roles (cluster-wide: made only when missing).
  -- NOINHERIT: the role's rights only once the login enables it (SET ROLE), never by membership alone.
  FOREACH papel IN ARRAY ARRAY['COMPRADOR1', 'COMPRADOR2', 'COMPRADOR_SEM_DIREITO'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = papel) THEN
      EXECUTE format('CREATE ROLE %I LOGIN NOINHERIT', papel);
    END IF;
    EXECUTE format('ALTER ROLE %I NOINHERIT', papel);
    EXECUTE format('GRANT telok_user TO %I', papel);
  END LOOP;

  -- Request rights: COMPRADOR1 on every group but packaging and one marked 0,
  -- COMPRADOR2 on every other group; COMPRADOR_SEM_DIREITO on none.
  INSERT INTO telok_mat.grupo_usuario (codigo_grupo, usuario, solicita_compra)
  SELECT g.codigo_grupo, 'COMPRADOR1', CASE WHEN g.codigo_grupo = 5 THEN 0 ELSE 1 END
    FROM telok_mat.grupo g WHERE g.codigo_familia <> 8
  UNION ALL
  SELECT g.codigo_grupo, 'COMPRADOR2', 1
    FROM telok_mat.grupo g WHERE g.codigo_grupo % 2 = 0;

  -- The kept per-material figures of orders and requisitions are made in bulk once both are in.
  PERFORM telok_demo.figuras('telok_mat.ordem_compra', 'DISABLE');
  PERFORM telok_demo.figuras('telok_mat.item_compra', 'DISABLE');
  PERFORM telok_demo.figuras('telok_mat.solicitacao_compra', 'DISABLE');

  -- Purchase orders: open, closed and cancelled; items with ICMS, IPI and
  -- ICMS-ST, discounts and additions by percentage ('P') or value ('V').
  INSERT INTO telok_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, data_emissao,
                                      codigo_fornecedor, situacao, observacao)
  SELECT extract(year FROM (hoje - (o % 120))::timestamp), o, 1 + o % 2, hoje - (o % 120),
         100 + o % 37,
         CASE WHEN o % 11 = 0 THEN 'F' WHEN o % 17 = 0 THEN 'C' ELSE 'A' END,
         CASE WHEN o % 5 = 0 THEN 'Entrega parcelada conforme programação' END
    FROM generate_series(1, greatest(n_prod / 10, 1)) o;

  INSERT INTO telok_mat.item_compra (ano_ordem_compra, numero_ordem_compra, codigo_material, codigo_unidade_medida,
                                     quantidade, quantidade_recebida, valor_unitario, frete, percentual_icms,
                                     valor_icms_st, valor_ipi, tipo_acrescimo_desconto, desconto_percentual,
                                     acrescimo_percentual, desconto_valor, acrescimo_valor, valor_total, situacao)
  SELECT o.ano_ordem_compra, o.numero_ordem_compra, m.codigo_material, m.codigo_unidade_medida,
         v.qtd,
         CASE WHEN k = 1 AND o.numero_ordem_compra % 3 = 0 THEN floor(v.qtd / 2) ELSE 0 END,
         v.unit,
         CASE WHEN k = 1 THEN round(v.qtd * v.unit * 0.02, 2) END,
         (ARRAY[7, 12, 18])[1 + (o.numero_ordem_compra + k) % 3],
         CASE WHEN m.codigo_familia IN (5, 2) THEN round(v.qtd * v.unit * 0.035, 2) END,
         CASE WHEN m.codigo_familia IN (5, 6, 8) THEN round(v.qtd * v.unit * 0.05, 2) END,
         CASE WHEN k % 2 = 0 THEN 'P' ELSE 'V' END,
         CASE WHEN k % 2 = 0 THEN 3 END,
         CASE WHEN k % 2 = 0 AND o.numero_ordem_compra % 4 = 0 THEN 1.5 END,
         CASE WHEN k % 2 = 1 THEN round(v.qtd * v.unit * 0.01, 2) ELSE 0 END,
         CASE WHEN k % 2 = 1 AND o.numero_ordem_compra % 4 = 0 THEN 10 ELSE 0 END,
         round(v.qtd * v.unit, 2),
         CASE WHEN o.situacao = 'A' AND k = 3 AND o.numero_ordem_compra % 7 = 0 THEN 'C' ELSE o.situacao END
    FROM telok_mat.ordem_compra o
         CROSS JOIN generate_series(1, 3) k
         JOIN telok_mat.material m
           ON m.codigo_material = 1 + floor(telok_demo.rnd(o.numero_ordem_compra * 3 + k, 50) * n_mat)
         CROSS JOIN LATERAL (SELECT 10 * (1 + floor(telok_demo.rnd(o.numero_ordem_compra * 3 + k, 51) * 30)) AS qtd,
                                    round((2 + telok_demo.rnd(o.numero_ordem_compra * 3 + k, 52) * 50)::numeric, 2) AS unit) v;

  -- Requisitions of both origins: console ('C') and the standard screen ('P');
  -- some already turned into purchase-order items.
  INSERT INTO telok_mat.solicitacao_compra (ano_solicitacao, numero_solicitacao, codigo_material, data, quantidade,
                                            previsao_entrega, aprovado, codigo_usuario, tipo, forma, observacao,
                                            codigo_funcionario, codigo_unidade_medida, codigo_empresa, data_aprovacao,
                                            prioridade, codigo_almoxarifado, id_item_compra, origem)
  SELECT extract(year FROM x.data::timestamp), nextval('telok_mat.sq_solicitacao_compra'),
         e.codigo_material, x.data, 10 * (1 + r % 12), trunc(x.data) + 15,
         x.aprovado, x.usuario, 1, 1,
         CASE WHEN r % 4 = 0 THEN 'Reposição de estoque mínimo' END,
         x.func, m.codigo_unidade_medida, a.codigo_empresa,
         CASE WHEN x.aprovado = 'S' THEN trunc(x.data) END,
         0, e.codigo_almoxarifado,
         CASE WHEN r % 9 = 0 THEN (SELECT min(ic.id_item_compra) FROM telok_mat.item_compra ic
                                     WHERE ic.codigo_material = e.codigo_material) END,
         CASE WHEN r % 3 = 0 THEN 'P' ELSE 'C' END
    FROM generate_series(1, greatest(n_prod / 5, 1)) r
         JOIN telok_mat.estoque e
           ON e.codigo_material = 1 + floor(telok_demo.rnd(r, 60) * n_mat)
          AND e.codigo_almoxarifado = CASE WHEN r % 2 = 0 THEN 1 + e.codigo_material % 3 ELSE 4 + e.codigo_material % 2 END
         JOIN telok_mat.material m ON m.codigo_material = e.codigo_material
         JOIN telok_mat.almoxarifado a ON a.codigo_almoxarifado = e.codigo_almoxarifado
         CROSS JOIN LATERAL (SELECT hoje - (r % 45) + (9 + r % 8) / 24.0 AS data,
                                    CASE WHEN r % 10 = 0 THEN 'N' WHEN r % 4 = 0 THEN 'P' ELSE 'S' END AS aprovado,
                                    CASE WHEN r % 2 = 0 THEN 'COMPRADOR1' ELSE 'COMPRADOR2' END AS usuario,
                                    CASE WHEN r % 2 = 0 THEN 1 ELSE 2 END AS func) x
   ORDER BY r;

  INSERT INTO telok_mat.pendencia_compra SELECT * FROM telok_mat.v_pendencia_compra;
  INSERT INTO telok_mat.solicitacao_aberta SELECT * FROM telok_mat.v_solicitacao_aberta;
  PERFORM telok_demo.figuras('telok_mat.ordem_compra', 'ENABLE');
  PERFORM telok_demo.figuras('telok_mat.item_compra', 'ENABLE');
  PERFORM telok_demo.figuras('telok_mat.solicitacao_compra', 'ENABLE');

  -- Accounting entries waiting for posting, some with problems.
  INSERT INTO telok_fis.lancamento_contabil_pendente (codigo_empresa, data, chave, especie, documento,
                                                      conta_debito, conta_credito, valor, problema)
  SELECT 1 + n % 2, hoje - (n % 10), 1000 + n,
         (ARRAY['NF Entrada', 'NF Saída', 'Duplicata', 'Baixa de Estoque'])[1 + n % 4],
         'DOC-' || lpad(n::text, 6, '0'),
         CASE WHEN n % 7 = 3 THEN NULL ELSE '1.1.3.01.' || lpad((n % 40)::text, 3, '0') END,
         CASE WHEN n % 11 = 5 THEN NULL ELSE '2.1.1.02.' || lpad((n % 30)::text, 3, '0') END,
         CASE WHEN n % 13 = 0 THEN 0 ELSE round((50 + telok_demo.rnd(n, 70) * 5000)::numeric, 2) END,
         CASE WHEN n % 17 = 1 THEN 'Centro de custo inexistente para a conta do fornecedor.'
              WHEN n = 2 THEN repeat('Histórico padrão não cadastrado para a espécie do documento. ', 25) END
    FROM generate_series(1, 60) n;

  RETURN format('%s produtos, %s materiais, %s itens vendidos', n_prod, n_mat,
                (SELECT count(*) FROM telok_ven.item_nota_fiscal));
END
$$;
