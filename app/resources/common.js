// Page common library: settings and session access, texts, reply parsing,
// dialogs. Filled in by the change that builds it.
