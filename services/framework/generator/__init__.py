"""The binding generator's parts: the description parser, the model and its resolution, and the
emitters of records, registration and clients. bindgen.py is its command line."""
