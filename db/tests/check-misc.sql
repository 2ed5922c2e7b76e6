-- Oracle compatibility, error messages, role password and session isolation.
\set ON_ERROR_STOP 1
SET search_path = compat, oracle, pg_catalog, "$user", public;
CREATE TEMP TABLE x (n numeric, d date);
INSERT INTO x VALUES (12.50, to_date('05/03/2024 10:30:00', 'DD/MM/YYYY HH24:MI:SS'));
PREPARE like_text(text) AS SELECT count(*) FROM x WHERE upper(n) LIKE $1 AND lower(d) LIKE '05/03/2024%';
PREPARE like_unknown AS SELECT count(*) FROM x WHERE n LIKE $1 AND d LIKE '05/03%';
PREPARE eq_text(text, text) AS SELECT count(*) FROM x WHERE n = $1 AND d = $2;
CREATE TEMP TABLE r AS
  SELECT pg_typeof(trunc(d)) = 'oracle.date'::regtype AND trunc(d) = '2024-03-05'
         AND pg_typeof(round(d)) = 'oracle.date'::regtype
         AND trunc(d) + 12 = '2024-03-17' AND trunc(d) - 1.5 = '2024-03-03 12:00'
         AND d - trunc(d) = 0.4375
         AND add_months(d, -3::numeric) = '2023-12-05 10:30' AND add_months(d, 1.9) = '2024-04-05 10:30'
         AND add_months(to_date('31/01/2024', 'DD/MM/YYYY'), 1::numeric) = '2024-02-29'
         AND pg_typeof(now()::timestamp - now()::timestamp)::text = 'interval' AS ok
    FROM x;
DO $$ BEGIN IF NOT (SELECT ok FROM r) THEN RAISE EXCEPTION 'date arithmetic'; END IF; END $$;
CREATE TEMP TABLE c1 AS EXECUTE like_text('%2.5');
CREATE TEMP TABLE c2 AS EXECUTE like_unknown('12%');
CREATE TEMP TABLE c3 AS EXECUTE eq_text('12.5', '05/03/2024 10:30:00');
DO $$ BEGIN
  IF (SELECT count FROM c1) + (SELECT count FROM c2) + (SELECT count FROM c3) <> 3 THEN
    RAISE EXCEPTION 'implicit conversions';
  END IF;
END $$;

-- Sales lines inserted as the ERP inserts them, with bound values: every number keeps its value
-- and scale, and is stored whole.
BEGIN;
PREPARE venda(numeric, numeric) AS
  INSERT INTO telok_ven.item_nota_fiscal (id_nota_fiscal, sequencial_produto, data_emissao, quantidade, valor_unitario)
  VALUES ((SELECT min(id_nota_fiscal) FROM telok_ven.nota_fiscal), (SELECT min(sequencial_produto) FROM telok_ven.produto),
          DATE '1999-12-31', $1, $2);
EXECUTE venda(2.50, 0.0010);
EXECUTE venda(-7, 123456789012345678901234567890.12);
EXECUTE venda(0.000, 1e-20);
DO $$ BEGIN
  IF (SELECT string_agg(quantidade || ' ' || valor_unitario || ' ' || cancelado, ', ' ORDER BY id_item_nota_fiscal)
        FROM telok_ven.item_nota_fiscal WHERE data_emissao = DATE '1999-12-31')
     <> '2.50 0.0010 0, -7 123456789012345678901234567890.12 0, 0.000 0.00000000000000000001 0' THEN
    RAISE EXCEPTION 'numbers changed on insert';
  END IF;
  IF EXISTS (SELECT FROM telok_ven.item_nota_fiscal
              WHERE data_emissao = DATE '1999-12-31'
                AND (pg_column_size(quantidade) <> pg_column_size(quantidade + 0)
                     OR pg_column_size(valor_unitario) <> pg_column_size(valor_unitario + 0)
                     OR pg_column_size(sequencial_produto) <> pg_column_size(sequencial_produto + 0)
                     OR pg_column_size(cancelado) <> pg_column_size(cancelado + 0))) THEN
    RAISE EXCEPTION 'numbers stored in the short form';
  END IF;
END $$;
ROLLBACK;

-- Error messages: raw text -> expected start of the message.
DO $$
DECLARE
  c record;
  m text;
BEGIN
  FOR c IN SELECT * FROM (VALUES
    (E'ERROR:  duplicate key value violates unique constraint "solicitacao_compra_pkey"\nDETAIL:  Key (a)=(1) already exists.', 'Registro já existe'),
    ('ERROR:  insert or update on table "produto" violates foreign key constraint "produto_fk"', 'Registro relacionado não encontrado'),
    ('ERROR:  update or delete on table "material" violates foreign key constraint "x" on table "produto"', 'Registro não pode ser excluído'),
    ('ERROR:  null value in column "quantidade" of relation "solicitacao_compra" violates not-null constraint', 'Campo obrigatório não informado: QUANTIDADE'),
    ('ERROR:  new row for relation "x" violates check constraint "x_check"', 'Valor não permitido'),
    ('ERROR:  division by zero', 'Divisão por zero'),
    ('ERROR:  invalid input syntax for type numeric: "abc"', 'Número inválido: "abc"'),
    ('ERROR:  invalid input syntax for type timestamp: "31/02"', 'Data inválida'),
    ('ERROR:  date/time field value out of range: "31/02/2024"', 'Data inválida'),
    ('ERROR:  permission denied for table solicitacao_compra', 'Permissão negada'),
    ('ERROR:  TELOK-20001: Senha inválida para o papel telok_user.', 'Senha inválida para o papel telok_user.'),
    (E'ORA-20005: Produto bloqueado\nORA-06512: at line 1', 'Produto bloqueado'),
    ('ERROR:  something odd happened', 'Erro no banco de dados: something odd happened'),
    (E'FATAL:  terminating connection due to administrator command\nserver closed the connection unexpectedly',
     'Erro no banco de dados: terminating connection due to administrator command'),
    (E'server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally',
     'Erro no banco de dados: server closed the connection unexpectedly'),
    -- The module's own messages are shown as they are.
    ('Extensão de arquivo não suportada!', 'Extensão de arquivo não suportada!'),
    (E'Primeira linha\nsegunda linha', E'Primeira linha\nsegunda linha'),
    ('', 'Erro sem descrição.')) v(raw, expected)
  LOOP
    m := telok__pkg_erro.mensagem_erro(c.raw);
    IF m IS NULL OR position(c.expected IN m) <> 1
       OR (c.raw NOT LIKE '%:%' AND m <> c.expected) THEN
      RAISE EXCEPTION 'mensagem_erro(%) = %', c.raw, m;
    END IF;
  END LOOP;
  IF telok__pkg_erro.mensagem_erro(NULL) IS NOT NULL THEN
    RAISE EXCEPTION 'null input';
  END IF;
END
$$;

-- Wrong password: refused, role unchanged; the password table is not readable. The buyer's login
-- holds none of the role's rights until it enables the role.
SET SESSION AUTHORIZATION "COMPRADOR1";
DO $$ BEGIN
  IF (SELECT rolinherit FROM pg_roles WHERE rolname = 'COMPRADOR1') THEN RAISE EXCEPTION 'buyer inherits'; END IF;
  BEGIN
    PERFORM count(*) FROM telok_mat.solicitacao_compra;
    RAISE EXCEPTION 'ERP table readable without the role';
  EXCEPTION WHEN insufficient_privilege THEN NULL;
  END;
  BEGIN
    INSERT INTO telok.telok_session (name, c_value, n_value) VALUES ('*BDE*X', 'x', 1);
    RAISE EXCEPTION 'session table writable without the role';
  EXCEPTION WHEN insufficient_privilege THEN NULL;
  END;
  BEGIN
    PERFORM telok.set_role_identified('telok_user', 'wrong');
    RAISE EXCEPTION 'wrong password accepted';
  EXCEPTION WHEN invalid_password THEN NULL;
  END;
  BEGIN
    PERFORM count(*) FROM telok.senha_papel;
    RAISE EXCEPTION 'password table readable';
  EXCEPTION WHEN insufficient_privilege THEN NULL;
  END;
  BEGIN
    PERFORM count(*) FROM telok.telok_session_data;
    RAISE EXCEPTION 'hidden session table readable';
  EXCEPTION WHEN insufficient_privilege THEN NULL;
  END;
  IF current_user <> 'COMPRADOR1' THEN RAISE EXCEPTION 'role changed'; END IF;
  IF (SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute
       WHERE attrelid = 'telok.telok_session'::regclass AND attnum > 0) <> 'name,c_value,n_value' THEN
    RAISE EXCEPTION 'telok_session columns';
  END IF;
END $$;
SELECT telok.set_role_identified('telok_user', :'senha');
-- This connection's row; the next connection must not see it.
INSERT INTO telok.telok_session (name, c_value, n_value) VALUES ('*BDE*OUTRA', 'x', 1);
RESET ROLE;
RESET SESSION AUTHORIZATION;
\echo misc ok
