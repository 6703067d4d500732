// The common foundation library (Moxley).
