// Filled by the jpk layer.
