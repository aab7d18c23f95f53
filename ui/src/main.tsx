import { createRoot } from 'react-dom/client';
import { App } from './App';
import { installServices, selectServices } from './services';
import { createFirestoreStore } from './services/firebase/firestoreStore';
import { readSettings } from './services/settings';
import { startCloudSync } from './services/sync/startCloudSync';
import './styles.css';

installServices(selectServices(readSettings(), { store: createFirestoreStore }));
startCloudSync();

createRoot(document.getElementById('root')!).render(<App />);
